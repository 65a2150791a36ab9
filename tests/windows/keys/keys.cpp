// Runs a program on this console with its line input off, as a program that reads each key
// as it is typed leaves the console: Enter then arrives as "\r" alone, at once, and nothing
// is echoed. Ends with that program's exit status. With --alone, keys leaves the console
// before the program starts, so that the program is the one process on it, as after a
// double click in Explorer.
//
//   keys [--alone] PROGRAM [ARGUMENT...]   (no argument may hold a blank or a double quote)
#include <windows.h>

#include <string>
#include <string_view>

int wmain(int argc, wchar_t** argv) {
  const bool alone = argc > 1 && std::wstring_view(argv[1]) == L"--alone";
  const int first = alone ? 2 : 1;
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
  return static_cast<int>(status);
}
