#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "dialogue/encoding.h"
#include "dialogue/platform.h"
#include "dialogue/process.h"
#include "dialogue/reading.h"
#include "utf16/utf16.h"

namespace dialogue::platform {
namespace {

// The flags that make MultiByteToWideChar and WideCharToMultiByte exact in `code_page`:
// bytes that are no text in it are refused, and a character it lacks becomes its default
// character ('?') rather than a look-alike. Some code pages refuse some flags with
// ERROR_INVALID_FLAGS: UTF-7 and those that shift between character sets take none, UTF-8
// and GB18030 (which hold every character) no WC_NO_BEST_FIT_CHARS.
struct ExactFlags {
  DWORD decoding = MB_ERR_INVALID_CHARS;
  DWORD encoding = WC_NO_BEST_FIT_CHARS;
};
ExactFlags exact_flags(UINT code_page) {
  constexpr UINT symbol = 42;
  constexpr UINT gb18030 = 54936;
  if (code_page == symbol || (code_page >= 50220 && code_page <= 50229) ||
      (code_page >= 57002 && code_page <= 57011) || code_page == CP_UTF7) {
    return {.decoding = 0, .encoding = 0};
  }
  if (code_page == CP_UTF8 || code_page == gb18030) {
    return {.encoding = 0};
  }
  return {};
}

// UTF-16 text in a code page, converted with `flags`; empty when it can't be.
std::string narrow(std::wstring_view text, UINT code_page, DWORD flags) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    WideCharToMultiByte(code_page, flags, text.data(), size, bytes.data(), length, nullptr,
                        nullptr);
  }
  return bytes;
}

// Whether `code_page` writes each text one way only. UTF-7 doesn't: it may give a character
// as itself or in base64 (a backslash and "_" are written "+AFw-" and "+AF8-", and read as
// they stand too), and the bytes of a base64 run may end in bits that count for nothing. It is
// a 7-bit code: no byte above 0x7F is of it.
bool writes_text_one_way(UINT code_page) { return code_page != CP_UTF7; }

// `bytes` in `code_page` as UTF-16; nothing when they are no text in it. MB_ERR_INVALID_CHARS
// alone can't tell: a code page's table may read bytes it has no character for as others
// (20127 reads 0x80 to 0xFF as their low seven bits), and some code pages take no flag. So
// the text is taken only when it gives the same bytes back, converted exactly; in a code page
// that writes a text more than one way, when the bytes it gives back are read as the same
// text, and none is above 0x7F.
std::optional<std::wstring> wide(std::string_view bytes, UINT code_page) {
  if (bytes.empty()) {
    return std::wstring();
  }
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  const ExactFlags flags = exact_flags(code_page);
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, flags.decoding, bytes.data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, flags.decoding, bytes.data(), size, text.data(), length);
  const std::string again = narrow(text, code_page, flags.encoding);
  if (writes_text_one_way(code_page)) {
    return again == bytes ? std::optional(text) : std::nullopt;
  }
  if (std::any_of(bytes.begin(), bytes.end(),
                  [](char byte) { return static_cast<unsigned char>(byte) > 0x7FU; }) ||
      again.empty() || again.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  const int again_size = static_cast<int>(again.size());
  std::wstring read_again(static_cast<std::size_t>(length), L'\0');
  const int read_length = MultiByteToWideChar(code_page, flags.decoding, again.data(), again_size,
                                              read_again.data(), length);
  if (read_length != length || read_again != text) {
    return std::nullopt;
  }
  return text;
}

// The longest path, in UTF-16 units, that Windows opens (where long paths are enabled).
constexpr std::size_t longest_units = 32767;

// What was read from the console and not handed over yet. ReadConsoleW gives what was
// typed in UTF-16, whatever the console's code page; ReadFile would give it through that
// code page, where a letter it lacks arrives as a look-alike ("\u0151" as "o"): another
// file's name.
struct ConsoleLine {
  std::string bytes;  // in UTF-8
  std::size_t next = 0;
  wchar_t held = 0;  // the first half of a pair of surrogates whose second half is to come
  // What was read last began a line, or continued one, and did not end it: what the console
  // gives next belongs to that line.
  bool within_line = false;
};

// One console, one line at a time, for the life of the tool.
ConsoleLine& console_line() {
  static ConsoleLine line;
  return line;
}

// Hands over what `line` holds, at most `size` bytes.
std::size_t take_from(ConsoleLine& line, char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, line.bytes.size() - line.next);
  std::memcpy(buffer, line.bytes.data() + line.next, count);
  line.next += count;
  return count;
}

// The most units one read of the console takes.
constexpr DWORD console_read_units = 4096;

// What one read of the console gave, in a buffer of its own: reading takes no memory.
struct ConsoleRead {
  // One unit more than a read takes: the "\n" of a line end that the read split.
  std::array<wchar_t, console_read_units + 1> units{};
  DWORD got = 0;
};

// Whether the console's line input is on: a line is then handed over once Enter ends it.
bool line_input(HANDLE input) {
  DWORD mode = 0;
  return GetConsoleMode(input, &mode) != 0 && (mode & ENABLE_LINE_INPUT) != 0;
}

// How many characters the console holds, typed already, up to the first line end and with
// it: a read of that many takes them without waiting, and nothing past that line. Looks at
// the first events alone, through a buffer of its own.
DWORD units_waiting(HANDLE input) {
  std::array<INPUT_RECORD, 128> events{};
  DWORD count = 0;
  if (PeekConsoleInputW(input, events.data(), static_cast<DWORD>(events.size()), &count) == 0) {
    return 0;
  }
  DWORD units = 0;
  for (DWORD i = 0; i < count; ++i) {
    const KEY_EVENT_RECORD& key = events.at(i).Event.KeyEvent;
    if (events.at(i).EventType == KEY_EVENT && key.bKeyDown != 0 && key.uChar.UnicodeChar != 0) {
      ++units;
      if (ends_line(key.uChar.UnicodeChar)) {
        break;
      }
    }
  }
  return units;
}

// Reads what the console gives, and says in `line` whether it leaves a line begun. With
// line input on, at most console_read_units units of a line that Enter ended as "\r\n"
// ("\r" alone without processed input), the console holding the rest of that line for the
// next read; a read that takes the "\r" and not the "\n" takes the "\n" too, so that no
// line end is left split. With line input off the keys arrive as they are typed, Enter as
// "\r" alone: the characters waiting up to a line's end, or the next one typed, so that what
// follows the line's end is left to the next reader. False at the end of the input or on an
// error.
bool read_units(HANDLE input, ConsoleLine& line, ConsoleRead& read) {
  read.got = 0;
  const bool whole_lines = line_input(input);
  const DWORD wanted = whole_lines ? console_read_units
                                   : std::clamp<DWORD>(units_waiting(input), 1, console_read_units);
  if (ReadConsoleW(input, read.units.data(), wanted, &read.got, nullptr) == 0 || read.got == 0) {
    line.within_line = false;
    return false;
  }
  wchar_t last = read.units.at(read.got - 1);
  DWORD mode = 0;
  const bool processed =
      whole_lines && GetConsoleMode(input, &mode) != 0 && (mode & ENABLE_PROCESSED_INPUT) != 0;
  if (last == L'\r' && processed) {
    DWORD more = 0;
    if (ReadConsoleW(input, &read.units.at(read.got), 1, &more, nullptr) == 0 || more == 0) {
      line.within_line = false;
      return true;
    }
    read.got += more;
    last = read.units.at(read.got - 1);
  }
  line.within_line = !(last == L'\n' || (last == L'\r' && !processed));
  return true;
}

// Whether a read of the console would take more of the line begun at once: with line input
// on, the console holds the rest of a line that Enter ended; with it off, a key typed
// already.
bool rest_ready(HANDLE input, const ConsoleLine& line) {
  return line.within_line && (line_input(input) || units_waiting(input) > 0);
}

// Drops what the console has been given of the line begun, up to its end.
void drop_rest_of_line(HANDLE input, ConsoleLine& line) {
  ConsoleRead read;
  while (rest_ready(input, line) && read_units(input, line, read)) {
  }
  line.held = 0;
}

std::size_t read_console(HANDLE input, ConsoleLine& line, char* buffer, std::size_t size) {
  while (line.next == line.bytes.size()) {
    const bool line_start = !line.within_line;
    ConsoleRead read;
    if (!read_units(input, line, read)) {
      return 0;
    }
    std::wstring text;
    if (line.held != 0) {
      text.push_back(std::exchange(line.held, 0));
    }
    text.append(read.units.data(), read.got);
    // Ctrl+Z as the first key of a line ends the input, as it does for ReadFile, and the rest
    // of that line goes with it. In a line already begun it is text, at the start of a read
    // or not: that line is the answers' to its end.
    if (line_start && text.front() == L'\x1A') {
      drop_rest_of_line(input, line);
      return 0;
    }
    if (utf16::is_high_surrogate(text.back())) {
      line.held = text.back();
      text.pop_back();
    }
    line.bytes = utf16::to_utf8(text);
    line.next = 0;
  }
  return take_from(line, buffer, size);
}

// The longest start of `utf8_text` of at most `most` bytes that ends between two characters.
std::string_view utf8_piece(std::string_view utf8_text, std::size_t most) {
  if (utf8_text.size() <= most) {
    return utf8_text;
  }
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(utf8_text[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  return utf8_text.substr(0, end == 0 ? most : end);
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

// A UTF-16 unit takes at most three bytes of UTF-8, as in the code pages of consoles.
const std::size_t longest_name = longest_units * 3;

// Windows ends no program for a failed write: the write reports it.
void keep_failed_writes_as_errors() {}

// Windows gives each handle a value of its own: a file opened never stands in for a missing
// standard stream.
void hold_standard_streams() {}

CodePage console_code_page() { return or_oem(GetConsoleOutputCP()); }

// Converted with no flag: a character the code page lacks becomes the look-alike that its
// table gives ("\u00f3" as "o" in 20127, 866, 932 and 949), or the code page's default
// character ('?' in 437, 850 and 1252) where it gives none. No code page takes more than
// four bytes a UTF-16 unit, and a character of UTF-8 gives no more units than its bytes.
std::size_t next_in_code_page(std::string_view& utf8_text, CodePage code_page,
                              std::span<char, piece_bytes> bytes) {
  constexpr std::size_t most_units = piece_bytes / 4;
  const std::string_view piece = utf8_piece(utf8_text, most_units);
  utf8_text.remove_prefix(piece.size());
  std::array<wchar_t, most_units> units{};
  const int length = MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()),
                                         units.data(), static_cast<int>(units.size()));
  if (length <= 0) {
    return 0;
  }
  const int made = WideCharToMultiByte(code_page, 0, units.data(), length, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, nullptr);
  return static_cast<std::size_t>(std::max(made, 0));
}

bool prepare_output(std::FILE* out) {
  // The tools write their line ends and code page bytes themselves.
  static_cast<void>(_setmode(_fileno(out), _O_BINARY));
  DWORD mode = 0;
  return GetConsoleMode(handle_of(out), &mode) != 0;
}

namespace {

// The bytes of `utf8_text` in `code_page` on `out`, as in_pieces gives them. Takes no memory.
void write_in_code_page(std::FILE* out, std::string_view utf8_text, CodePage code_page) {
  in_pieces(utf8_text, code_page, [out](std::string_view bytes) {
    static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), out));
  });
}

}  // namespace

bool write_text(std::FILE* out, std::string_view utf8_text, CodePage code_page) {
  DWORD mode = 0;
  const HANDLE handle = handle_of(out);
  if (GetConsoleMode(handle, &mode) == 0) {
    write_in_code_page(out, utf8_text, code_page);
    return false;
  }
  // A piece at a time, through a buffer of its own: writing takes no memory. What the
  // console's call doesn't show is written as bytes.
  constexpr std::size_t piece_size = 256;
  while (!utf8_text.empty()) {
    const std::string_view piece = utf8_piece(utf8_text, piece_size);
    std::array<wchar_t, piece_size> units{};
    const int length = MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()),
                                           units.data(), static_cast<int>(units.size()));
    DWORD written = 0;
    if (length > 0 &&
        WriteConsoleW(handle, units.data(), static_cast<DWORD>(length), &written, nullptr) == 0) {
      write_in_code_page(out, utf8_text, code_page);
      return false;
    }
    utf8_text.remove_prefix(piece.size());
  }
  return true;
}

Input standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }

std::size_t read_input(Input input, char* buffer, std::size_t size) {
  if (is_terminal(input)) {
    return read_console(input, console_line(), buffer, size);
  }
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
  // A failed read is the end too: ERROR_BROKEN_PIPE is how a pipe's end is told.
  if (ReadFile(input, buffer, wanted, &got, nullptr) == 0) {
    return 0;
  }
  return got;
}

// What ReadConsoleW has handed over and the tool has not read yet, then the rest of that
// line that the console has been given already (rest_ready); the console itself is not
// asked otherwise, as that waits for a key when nothing was typed.
std::size_t read_ready(Input input, char* buffer, std::size_t size) {
  if (!is_terminal(input)) {
    return 0;
  }
  ConsoleLine& line = console_line();
  if (line.next == line.bytes.size() && rest_ready(input, line)) {
    return read_console(input, line, buffer, size);
  }
  return take_from(line, buffer, size);
}

// Only a file on a disk: Windows positions no pipe or character device (NUL, a serial port,
// and /dev/zero under Wine), though setting the offset of a character device can report
// success. So the dialogue reads those a byte at a time and never past its last answer.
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

// Enter gives "\r\n" with the console's line input on, "\r" alone with it off.
bool ends_typed_line(Input /*input*/, char byte) { return ends_line(byte); }

std::optional<std::string> typed_name(std::string bytes) {
  std::string name;
  if (is_terminal(standard_input())) {
    // A console's line arrives in UTF-8 already (read_input).
    name = std::move(bytes);
  } else {
    // Redirected input is in the code page a console would have. Bytes that are no text in
    // it name no file, and must not name another one: the name is refused.
    const auto text = wide(bytes, or_oem(GetConsoleCP()));
    name = text ? utf16::to_utf8(*text) : std::string(1, utf16::refused_byte);
  }
  if (utf16::units_of(name) > longest_units) {
    return std::nullopt;
  }
  return name;
}

void wait_if_console_closes(const std::function<void()>& ask) {
  // The console's own processes: 1 when no shell (cmd, PowerShell, Windows Terminal's)
  // shares it, 0 without a console.
  DWORD process = 0;
  const Input input = standard_input();
  // GetConsoleMode tells a console's output as it tells its input.
  if (GetConsoleProcessList(&process, 1) != 1 || !is_terminal(input) ||
      !is_terminal(GetStdHandle(STD_OUTPUT_HANDLE))) {
    return;
  }
  // Keys pressed while the tool was at work are no answer to the line below: an Enter
  // among them would close the console before its last lines could be read. So is the
  // rest of a line already read, such as the "\n" after the last answer's "\r". (What the
  // console held of the last answer's line, which FlushConsoleInputBuffer leaves, was read
  // with the answers: read_ready.)
  static_cast<void>(FlushConsoleInputBuffer(input));
  ConsoleLine& line = console_line();
  line = ConsoleLine{};
  ask();
  // Enter ends the wait as it ends an answer: it gives "\r\n" with the console's line input
  // on, "\r" alone with it off (as a program that reads each key leaves the console). Read
  // through a buffer of its own: the wait takes no memory.
  ConsoleRead read;
  for (bool line_start = true; read_units(input, line, read); line_start = !line.within_line) {
    if (line_start && read.units.front() == L'\x1A') {
      return;
    }
    const std::wstring_view units(read.units.data(), read.got);
    if (std::any_of(units.begin(), units.end(), [](wchar_t unit) { return ends_line(unit); })) {
      return;
    }
  }
}

// Standard output is never a disk here: a volume opened as a file is written as one.
bool is_disk(std::FILE* /*out*/) { return false; }

}  // namespace dialogue::platform

namespace dialogue {

std::vector<std::string> command_line(int argc, const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(utf16::to_utf8(argv[i]));
  }
  return arguments;
}

}  // namespace dialogue
