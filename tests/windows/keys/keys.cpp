// Runs a program on this console with its line input off, as a program that reads each key
// as it is typed leaves the console: Enter then arrives as "\r" alone, at once, and nothing
// is echoed. Ends with that program's exit status, the console's mode given back as it was.
// With --alone, keys leaves the console before the program starts, so that the program is
// the one process on it, as after a double click in Explorer. With --paste FILE, the text
// of FILE (UTF-8, Enter as "\r") is put into the console's input before the program starts,
// a key for each character, as a paste puts it: the program finds all of it waiting.
//
//   keys [--alone] [--paste FILE] PROGRAM [ARGUMENT...]   (no argument may hold a blank or
//                                                          a double quote)
#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text of the file `name`, from UTF-8; nothing when it can't be read.
std::wstring text_of(const wchar_t* name) {
  const HANDLE file =
      CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {};
  }
  std::string bytes;
  std::array<char, 4096> buffer{};
  DWORD got = 0;
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != 0 &&
         got > 0) {
    bytes.append(buffer.data(), got);
  }
  CloseHandle(file);
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                          static_cast<int>(text.size()))));
  return text;
}

// Puts `text` into the console's input, each character as a key pressed and let go.
bool paste(HANDLE input, const std::wstring& text) {
  std::vector<INPUT_RECORD> keys;
  for (const wchar_t character : text) {
    const SHORT scan = VkKeyScanW(character);
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.uChar.UnicodeChar = character;
    key.Event.KeyEvent.wVirtualKeyCode = scan == -1 ? 0 : static_cast<WORD>(scan & 0xFF);
    key.Event.KeyEvent.dwControlKeyState =
        (scan != -1 && (scan & 0x100) != 0 ? SHIFT_PRESSED : 0U) |
        (scan != -1 && (scan & 0x200) != 0 ? LEFT_CTRL_PRESSED : 0U);
    key.Event.KeyEvent.bKeyDown = TRUE;
    keys.push_back(key);
    key.Event.KeyEvent.bKeyDown = FALSE;
    keys.push_back(key);
  }
  DWORD written = 0;
  return keys.empty() ||
         (WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written) != 0 &&
          written == keys.size());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  const bool alone = argc > first && std::wstring_view(argv[first]) == L"--alone";
  first += alone ? 1 : 0;
  const wchar_t* pasted = nullptr;
  if (argc > first + 1 && std::wstring_view(argv[first]) == L"--paste") {
    pasted = argv[first + 1];
    first += 2;
  }
  if (argc <= first) {
    return 120;
  }
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0 ||
      SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) ==
          0) {
    return 121;
  }
  if (pasted != nullptr) {
    const std::wstring text = text_of(pasted);
    if (text.empty() || !paste(input, text)) {
      return 125;
    }
  }
  std::wstring line;
  for (int i = first; i < argc; ++i) {
    line += (i > first ? L" " : L"") + std::wstring(argv[i]);
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  // Held until keys has left the console, which the program looks at when it ends.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, alone ? CREATE_SUSPENDED : 0,
                     nullptr, nullptr, &start, &process) == 0) {
    return 122;
  }
  if (alone && (FreeConsole() == 0 || ResumeThread(process.hThread) == static_cast<DWORD>(-1))) {
    TerminateProcess(process.hProcess, 124);
    return 124;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 123;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!alone) {
    SetConsoleMode(input, mode);
  }
  return static_cast<int>(status);
}
