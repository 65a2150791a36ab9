#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <limits>

#include "dialogue/platform.h"

namespace dialogue::platform {
namespace {

std::wstring wide(std::string_view utf8_text, UINT code_page) {
  if (utf8_text.empty() || utf8_text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(utf8_text.size());
  const int length = MultiByteToWideChar(code_page, 0, utf8_text.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) {
    MultiByteToWideChar(code_page, 0, utf8_text.data(), size, text.data(), length);
  }
  return text;
}

std::string narrow(std::wstring_view text, UINT code_page) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // UTF-8 takes no replacement character: it has them all.
  const char* replacement = code_page == CP_UTF8 ? nullptr : "?";
  const int length =
      WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, replacement, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    WideCharToMultiByte(code_page, 0, text.data(), size, bytes.data(), length, replacement,
                        nullptr);
  }
  return bytes;
}

HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(file)));
}

// The console's code page for `code_page` (input or output); without a console, the OEM
// code page that a console would have.
CodePage or_oem(UINT code_page) { return code_page != 0 ? code_page : GetOEMCP(); }

}  // namespace

const std::string_view line_end = "\r\n";

// Paths of up to 32767 UTF-16 units, each at most three bytes of UTF-8.
const std::size_t longest_name = std::size_t{32767} * 3;

// Windows ends no program for a failed write: the write reports it.
void keep_failed_writes_as_errors() {}

CodePage console_code_page() { return or_oem(GetConsoleOutputCP()); }

std::string encode(std::string_view utf8_text, CodePage code_page) {
  if (code_page == utf8) {
    return std::string(utf8_text);
  }
  return narrow(wide(utf8_text, CP_UTF8), code_page);
}

bool prepare_output(std::FILE* out) {
  // The tools write their line ends and code page bytes themselves.
  static_cast<void>(_setmode(_fileno(out), _O_BINARY));
  DWORD mode = 0;
  return GetConsoleMode(handle_of(out), &mode) != 0;
}

bool show_on_console(std::FILE* out, std::string_view utf8_text) {
  const std::wstring text = wide(utf8_text, CP_UTF8);
  if (text.size() > std::numeric_limits<DWORD>::max()) {
    return false;
  }
  DWORD written = 0;
  return WriteConsoleW(handle_of(out), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) != 0;
}

Input standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }

std::size_t read_input(Input input, char* buffer, std::size_t size) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
  // A failed read is the end too: ERROR_BROKEN_PIPE is how a pipe's end is told.
  if (ReadFile(input, buffer, wanted, &got, nullptr) == 0) {
    return 0;
  }
  return got;
}

std::int64_t input_offset(Input input) {
  LARGE_INTEGER position{};
  if (GetFileType(input) != FILE_TYPE_DISK ||
      SetFilePointerEx(input, LARGE_INTEGER{}, &position, FILE_CURRENT) == 0) {
    return -1;
  }
  return position.QuadPart;
}

void set_input_offset(Input input, std::int64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  static_cast<void>(SetFilePointerEx(input, position, nullptr, FILE_BEGIN));
}

bool is_terminal(Input input) {
  DWORD mode = 0;
  return GetConsoleMode(input, &mode) != 0;
}

std::string typed_name(std::string bytes) {
  const CodePage code_page = or_oem(GetConsoleCP());
  if (code_page == utf8) {
    return bytes;
  }
  return narrow(wide(bytes, code_page), CP_UTF8);
}

std::vector<std::string> utf8_arguments(int argc, const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(narrow(argv[i], CP_UTF8));
  }
  return arguments;
}

}  // namespace dialogue::platform
