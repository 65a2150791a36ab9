// Runs a program on this console with its line input off, as a program that reads each key
// as it is typed leaves the console: Enter then arrives as "\r" alone, at once, and nothing
// is echoed. Ends with that program's exit status.
//
//   keys PROGRAM [ARGUMENT...]   (no argument may hold a blank or a double quote)
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 120;
  }
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0 ||
      SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) ==
          0) {
    return 121;
  }
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                     &process) == 0) {
    return 122;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 123;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
