// A throw-away Windows program that shows how the Win32 calls which a port of the tools
// needs behave under Wine. Each mode prints what it found, one fact a line, in ASCII.
//
//   probe args ARG...      each argument, converted from UTF-16 to UTF-8, in hex
//   probe files            file facts in the current folder (files named probe-*)
//   probe big NAME         a write and a read beyond 4 GiB, then the size
//   probe console          what standard input and output are, the code pages
//   probe prompt           a prompt, a line read from standard input, "ó" written back
//   probe encoded          "ó\r\n" in code pages 437 and 850 and in UTF-8, on standard output
//   probe cp N             on a console: code page N set, then "ó" by WriteConsoleW and as
//                          the code page's bytes by WriteFile
//   probe crt              "\xA2\n" through the CRT's standard output in text mode
//   probe nul              isatty and GetConsoleMode for the NUL device
//   probe stdin            reads standard input to its end with ReadFile: how it ends
//   probe full NAME        writes 1 MiB blocks into NAME until a write fails: how it fails
//   probe exit N           ends with status N
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Writes straight to the handle, past the CRT, so "\n" goes out as one byte and nothing waits in a
// buffer. Lines therefore keep their order with the text that show_wide and the direct WriteFile
// calls put out.
void say(const std::string& line) {
  const std::string text = line + "\n";
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
            nullptr);
}

std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // A plain char may be negative from 0x80 on, which would give an index outside `digits`. As
    // unsigned, 0xC3 splits into 12 and 3 and comes out as "c3".
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) {
      out += ' ';
    }
    out += digits[b >> 4U];
    out += digits[b & 0xFU];
  }
  return out;
}

std::string utf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

// Works as utf8 does, but a character that the code page lacks is replaced by a default or similar
// one, since the flags are 0 and no report of it is asked for.
std::string in_code_page(const wchar_t* wide, UINT code_page) {
  const int size = WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

// Windows checks each new open against the handles that are already open. With all three flags, a
// file can be held for reading and for writing at once, which files and compare_identity need.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_for_reading(const wchar_t* name, DWORD share = share_all) {
  return CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// OPEN_ALWAYS makes a missing file and keeps the bytes of an existing one. On success the last
// error tells the two apart: ERROR_ALREADY_EXISTS for a file that was there, 0 for a new one.
HANDLE open_for_writing(const wchar_t* name, DWORD share = share_all) {
  return CreateFileW(name, GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Splits an offset into the two 32-bit halves that the positioned calls take. 5 GiB + 7 is
// 0x140000007, which gives Offset 0x40000007 and OffsetHigh 1; without the high half the call
// would land at 1 GiB + 7.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  return where;
}

// A positioned read: "ok N bytes: hex" or "fails, error E".
std::string read_at(HANDLE file, std::uint64_t offset, DWORD size) {
  std::string buffer(size, '\0');
  OVERLAPPED where = at(offset);
  DWORD got = 0;
  if (ReadFile(file, buffer.data(), size, &got, &where) == 0) {
    return "fails, error " + number(GetLastError()) + ", got " + number(got);
  }
  // Cut to what arrived, so that a read that reaches the end of the file shows no filler zeros as
  // if they were file bytes.
  buffer.resize(got);
  return "ok " + number(got) + " bytes: " + hex(buffer);
}

std::string write_at(HANDLE file, std::uint64_t offset, std::string_view bytes) {
  OVERLAPPED where = at(offset);
  DWORD put = 0;
  if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, &where) == 0) {
    return "fails, error " + number(GetLastError());
  }
  return "ok " + number(put);
}

std::string position(HANDLE file) {
  LARGE_INTEGER now{};
  LARGE_INTEGER none{};
  // A move by zero from the current place changes nothing and hands back where the handle stands.
  if (SetFilePointerEx(file, none, &now, FILE_CURRENT) == 0) {
    return "unknown, error " + number(GetLastError());
  }
  return number(static_cast<std::uint64_t>(now.QuadPart));
}

std::string size_of(HANDLE file) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) == 0) {
    return "unknown, error " + number(GetLastError());
  }
  return number(static_cast<std::uint64_t>(size.QuadPart));
}

std::string file_type(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      // GetFileType gives the same value for a type it does not know and for a failure; the last
      // error is what tells them apart.
      return "unknown (error " + number(GetLastError()) + ")";
  }
}

// The volume serial number and the 128-bit file id, or the error.
std::string file_id(HANDLE file) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) == 0) {
    return "error " + number(GetLastError());
  }
  // The identifier is 16 raw bytes that may hold zeros, so the length is passed explicitly. The
  // volume's serial number goes in front because a file id is only unique within its volume.
  std::string bytes(reinterpret_cast<const char*>(id.FileId.Identifier), sizeof id.FileId);
  return number(id.VolumeSerialNumber) + ":" + hex(bytes);
}

std::string file_index(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) == 0) {
    return "error " + number(GetLastError());
  }
  // The index is one 64-bit number in two halves, printed apart. The link count is part of the
  // text that compare_identity compares; two handles on one file report the same count.
  return number(info.dwVolumeSerialNumber) + ":" + number(info.nFileIndexHigh) + ":" +
         number(info.nFileIndexLow) + " links " + number(info.nNumberOfLinks);
}

// Opens the first name for reading and the second for writing, both at once, as a tool holding its
// source and its target would, and asks three interfaces whether they are one file. The second
// open makes a missing file, so only a missing first name fails for want of a file.
void compare_identity(const wchar_t* first, const wchar_t* second) {
  HANDLE a = open_for_reading(first);
  HANDLE b = open_for_writing(second);
  const std::string label = utf8(first) + " / " + utf8(second);
  if (a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE) {
    say("identity " + label + ": open fails, error " + number(GetLastError()));
  } else {
    const std::string id_a = file_id(a);
    const std::string id_b = file_id(b);
    const std::string index_a = file_index(a);
    const std::string index_b = file_index(b);
    // The verdicts compare the printed texts, so two equal error texts also count as "same"; the
    // values in parentheses show which case it is.
    say("identity " + label + ": FileIdInfo " + (id_a == id_b ? "same" : "differs") + " (" + id_a +
        " | " + id_b + "), GetFileInformationByHandle " +
        (index_a == index_b ? "same" : "differs") + " (" + index_a + " | " + index_b + ")");
    struct _stat64 sa {};
    struct _stat64 sb {};
    // From here on each descriptor owns its handle: _close closes both, which is why this branch
    // returns before the CloseHandle calls below. Closing a handle there too would close it twice.
    const int fa = _open_osfhandle(reinterpret_cast<intptr_t>(a), _O_RDONLY);
    const int fb = _open_osfhandle(reinterpret_cast<intptr_t>(b), _O_WRONLY);
    if (_fstat64(fa, &sa) == 0 && _fstat64(fb, &sb) == 0) {
      say("  _fstat64: st_dev " + number(sa.st_dev) + "/" + number(sb.st_dev) + ", st_ino " +
          number(sa.st_ino) + "/" + number(sb.st_ino));
    }
    _close(fa);
    _close(fb);
    return;
  }
  if (a != INVALID_HANDLE_VALUE) {
    CloseHandle(a);
  }
  if (b != INVALID_HANDLE_VALUE) {
    CloseHandle(b);
  }
}

int files() {
  // Leftovers of an earlier run would change the findings: probe-a has to be new for the first
  // last error, and CreateHardLinkW fails when the link's name is taken.
  DeleteFileW(L"probe-a");
  DeleteFileW(L"probe-link");
  DeleteFileW(L"probe-other");

  HANDLE out = open_for_writing(L"probe-a");
  // Kept at once, since the calls that build and write the line below may set the last error anew.
  const DWORD created = GetLastError();
  say("create probe-a with OPEN_ALWAYS: " +
      std::string(out == INVALID_HANDLE_VALUE ? "fails" : "ok") + ", last error " +
      number(created) + ", type " + file_type(out));
  // Six bytes chosen to show text handling: a "\r\n" pair and 0x1a, the old end-of-text mark. The
  // literal is split because "\x1ac" would be read as one longer hex escape.
  say("write 61 0d 0a 62 1a 63 at 0: " + write_at(out, 0,
                                                  "a\r\nb\x1a"
                                                  "c"));
  say("position after the positioned write: " + position(out));
  CloseHandle(out);

  out = open_for_writing(L"probe-a");
  const DWORD reopened = GetLastError();
  say("open probe-a again with OPEN_ALWAYS: last error " + number(reopened) + ", size " +
      size_of(out) + " (not emptied)");

  HANDLE in = open_for_reading(L"probe-a");
  say("second handle, all share flags, while open for writing: " +
      std::string(in == INVALID_HANDLE_VALUE ? "fails, error " + number(GetLastError()) : "ok"));
  // `out` already has write access, so a share mode that leaves out FILE_SHARE_WRITE conflicts
  // with it. This shows whether the refusal happens here too.
  HANDLE narrow = open_for_reading(L"probe-a", FILE_SHARE_READ);
  say("second handle, FILE_SHARE_READ only, while open for writing: " +
      std::string(narrow == INVALID_HANDLE_VALUE ? "fails, error " + number(GetLastError())
                                                 : "ok"));
  if (narrow != INVALID_HANDLE_VALUE) {
    CloseHandle(narrow);
  }
  // The file holds 6 bytes, so from offset 2 only four are left: 0a 62 1a 63. The next two reads
  // start at the end and past it, to show how a positioned read reports that.
  say("read 10 at 2: " + read_at(in, 2, 10));
  say("read 10 at 6 (the end): " + read_at(in, 6, 10));
  say("read 10 at 100 (past the end): " + read_at(in, 100, 10));
  say("position of the reading handle after positioned reads: " + position(in));
  DWORD got = 0;
  char byte = 0;
  // A plain read starts at the handle's own position, so that is set to the end first. The result
  // stands beside the positioned read at 6, because the two may report the end differently: one by
  // an error, the other by success with 0 bytes.
  SetFilePointerEx(in, LARGE_INTEGER{.QuadPart = 6}, nullptr, FILE_BEGIN);
  const BOOL plain = ReadFile(in, &byte, 1, &got, nullptr);
  say("plain read at the end: returns " + number(static_cast<std::uint64_t>(plain)) + ", got " +
      number(got) + ", error " + number(plain != 0 ? 0 : GetLastError()));

  // Opened without _O_BINARY, so the CRT's default mode applies. In text mode 0d 0a arrives as 0a
  // and 1a ends the input, which leaves 61 0a 62 of the six bytes.
  const int crt = _wopen(L"probe-a", _O_RDONLY);
  std::string text(16, '\0');
  const int text_got = _read(crt, text.data(), 16);
  text.resize(static_cast<std::size_t>(text_got < 0 ? 0 : text_got));
  say("CRT _wopen(_O_RDONLY) reads: " + hex(text));
  _close(crt);

  LARGE_INTEGER distant{};
  // 5 GiB is 5368709120, more than 32 bits can hold. Moving the pointer there does not lengthen
  // the file; only a write or SetEndOfFile would.
  distant.QuadPart = std::int64_t{5} << 30U;
  LARGE_INTEGER landed{};
  const BOOL moved = SetFilePointerEx(out, distant, &landed, FILE_BEGIN);
  say("SetFilePointerEx to 5 GiB: returns " + number(static_cast<std::uint64_t>(moved)) + ", at " +
      number(static_cast<std::uint64_t>(landed.QuadPart)));
  LARGE_INTEGER before_start{};
  before_start.QuadPart = -1;
  const BOOL negative = SetFilePointerEx(out, before_start, &landed, FILE_BEGIN);
  say("SetFilePointerEx to -1: returns " + number(static_cast<std::uint64_t>(negative)) +
      ", error " + number(GetLastError()));
  // SetEndOfFile cuts the file at the handle's position, so the pointer has to be back at 0 for
  // the file to be emptied.
  SetFilePointerEx(out, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  const BOOL emptied = SetEndOfFile(out);
  say("SetFilePointerEx 0 + SetEndOfFile: returns " + number(static_cast<std::uint64_t>(emptied)) +
      ", size " + size_of(out) + ", size seen by the reading handle " + size_of(in));
  // Each call on its own line: the operands of + are evaluated in no fixed order.
  const std::string late_write = write_at(out, 3, "xyz");
  // Three bytes written at 3 make the size 6. The skipped start reads as zeros, so the line below
  // should end in 00 00 00 78 79 7a.
  const std::string late_size = size_of(out);
  say("write_at 3 into the empty file: " + late_write + ", size " + late_size +
      ", read 6 at 0: " + read_at(in, 0, 6));
  CloseHandle(in);
  CloseHandle(out);

  HANDLE missing = open_for_reading(L"probe-missing");
  say("open a missing file: " + std::string(missing == INVALID_HANDLE_VALUE ? "fails" : "ok") +
      ", error " + number(GetLastError()));
  CreateDirectoryW(L"probe-folder", nullptr);
  // Opened without FILE_FLAG_BACKUP_SEMANTICS, as an ordinary file would be, to learn which error
  // a user's folder name leads to.
  HANDLE folder = open_for_reading(L"probe-folder");
  say("open a folder for reading: " + std::string(folder == INVALID_HANDLE_VALUE
                                                      ? "fails, error " + number(GetLastError())
                                                      : "ok, type " + file_type(folder)));
  if (folder != INVALID_HANDLE_VALUE) {
    say("  read of the folder: " + read_at(folder, 0, 4));
    CloseHandle(folder);
  }
  HANDLE folder_out = open_for_writing(L"probe-folder");
  say("open a folder for writing: " + std::string(folder_out == INVALID_HANDLE_VALUE
                                                      ? "fails, error " + number(GetLastError())
                                                      : "ok"));
  if (folder_out != INVALID_HANDLE_VALUE) {
    CloseHandle(folder_out);
  }
  RemoveDirectoryW(L"probe-folder");

  const BOOL linked = CreateHardLinkW(L"probe-link", L"probe-a", nullptr);
  say("CreateHardLinkW: returns " + number(static_cast<std::uint64_t>(linked)));
  // Only makes the file, empty, and lets it go; compare_identity opens it again as the one that is
  // truly different.
  CloseHandle(open_for_writing(L"probe-other"));
  compare_identity(L"probe-a", L"probe-a");
  compare_identity(L"probe-a", L".\\probe-a");
  compare_identity(L"probe-a", L"probe-link");
  // Nothing in this function makes or deletes probe-symlink, so a link to probe-a has to be in the
  // folder before the run. Without one, the open for writing makes an ordinary empty file of that
  // name, and the line tells of that file instead.
  compare_identity(L"probe-a", L"probe-symlink");
  compare_identity(L"probe-a", L"probe-other");
  DeleteFileW(L"probe-link");
  DeleteFileW(L"probe-other");
  DeleteFileW(L"probe-a");
  return 0;
}

int big(const wchar_t* name) {
  say("sizeof(off_t) " + number(sizeof(off_t)) + ", sizeof(long) " + number(sizeof(long)) +
      ", sizeof(size_t) " + number(sizeof(std::size_t)));
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Past 4 GiB, and with low bits set so that a lost high half shows. In a new file the write ends
  // at 5 GiB + 11; the read from 5 GiB + 5 then gets 6 of its 8 bytes, two zeros of the gap and
  // WXYZ.
  const std::uint64_t distant = (std::uint64_t{5} << 30U) + 7;
  say("write 4 at 5 GiB + 7: " + write_at(file, distant, "WXYZ"));
  say("read 8 at 5 GiB + 5: " + read_at(file, distant - 2, 8));
  say("size " + size_of(file));
  CloseHandle(file);
  return 0;
}

// GetConsoleMode succeeds only on a console handle, which makes it the test for one. The mode is a
// sum of flags in decimal: line input counts 2 and echo 4.
std::string console_mode(HANDLE handle) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) {
    return "not a console (error " + number(GetLastError()) + ")";
  }
  return "console, mode " + number(mode);
}

int console() {
  for (const auto& [label, which] :
       {std::pair{"stdin", STD_INPUT_HANDLE}, std::pair{"stdout", STD_OUTPUT_HANDLE}}) {
    const HANDLE handle = GetStdHandle(which);
    say(std::string(label) + ": type " + file_type(handle) + ", " + console_mode(handle));
  }
  say("isatty(0) " + number(static_cast<std::uint64_t>(_isatty(0))) + ", isatty(1) " +
      number(static_cast<std::uint64_t>(_isatty(1))));
  say("GetConsoleCP " + number(GetConsoleCP()) + ", GetConsoleOutputCP " +
      number(GetConsoleOutputCP()) + ", GetOEMCP " + number(GetOEMCP()) + ", GetACP " +
      number(GetACP()));
  return 0;
}

// Hands UTF-16 to the console without going through a code page. It works only while standard
// output is a console; redirected, the call fails and the text is lost.
void show_wide(const wchar_t* text) {
  DWORD put = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(wcslen(text)), &put,
                nullptr);
}

// Reads standard input up to a line end, byte by byte, as a buffered input would.
std::string read_line() {
  std::string line;
  char byte = 0;
  DWORD got = 0;
  // One byte at a time, so nothing past the line end is taken and the next call starts on the next
  // line. The line end stays in the result; at the end of the input or on a failure, what was read
  // so far is returned.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != 0 && got == 1) {
    line += byte;
    if (byte == '\n') {
      break;
    }
  }
  return line;
}

int prompt() {
  show_wide(L"Archivo de donde extraer bytes: ");
  const std::string first = read_line();
  // Typing Enter has already moved the cursor to a new line, so this "\r\n" leaves an empty line
  // before the answer. The console test waits for these texts exactly as they are drawn.
  show_wide(L"\r\nle\u00eddo: ");
  say(hex(first));
  show_wide(L"Bytes a extraer: ");
  const std::string second = read_line();
  show_wide(L"\r\nle\u00eddo: ");
  say(hex(second));
  show_wide(L"Finalizada la extracci\u00f3n\r\n");
  return 0;
}

int encoded() {
  std::string bytes;
  for (const UINT code_page : {437U, 850U, static_cast<UINT>(CP_UTF8)}) {
    // The letter is a2 in 437 and in 850, and c3 b3 in UTF-8, so the whole output is 10 bytes: a2
    // 0d 0a a2 0d 0a c3 b3 0d 0a.
    bytes += in_code_page(L"\u00f3\r\n", code_page);
  }
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
            nullptr);
  return 0;
}

int code_page(UINT wanted) {
  // Changes only how bytes written to the console are decoded; the input code page is a separate
  // setting. The same letter then goes out twice, as UTF-16 and as bytes of `wanted`, so the
  // screen shows whether both ways agree.
  const BOOL set = SetConsoleOutputCP(wanted);
  say("SetConsoleOutputCP(" + number(wanted) + ") returns " +
      number(static_cast<std::uint64_t>(set)) + ", GetConsoleOutputCP " +
      number(GetConsoleOutputCP()));
  show_wide(L"WriteConsoleW: \u00f3\r\n");
  const std::string bytes = "WriteFile: " + in_code_page(L"\u00f3", wanted) + "\r\n";
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
            nullptr);
  return 0;
}

int crt() {
  // The text-mode stream turns "\n" into "\r\n" and leaves 0xA2 to whatever reads the output. The
  // bytes are flushed when the program returns from wmain.
  std::fputs("\xA2\n", stdout);
  return 0;
}

int nul() {
  HANDLE device = CreateFileW(L"NUL", GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_WRONLY);
  // _isatty says yes to any character device, and NUL is one, while GetConsoleMode tells a real
  // console from it. Printed before _close, which also closes `device`.
  say("NUL: type " + file_type(device) + ", isatty " +
      number(static_cast<std::uint64_t>(_isatty(fd))) + ", " + console_mode(device));
  _close(fd);
  return 0;
}

int read_stdin() {
  std::string buffer(65536, '\0');
  std::uint64_t total = 0;
  DWORD got = 0;
  BOOL done = 0;
  // Input can end in two ways: a success with 0 bytes, as at the end of a file, or a failure, as
  // on a pipe whose writer has gone. A file of 100000 bytes takes reads of 65536, 34464 and 0.
  while ((done = ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer.data(),
                          static_cast<DWORD>(buffer.size()), &got, nullptr)) != 0 &&
         got > 0) {
    total += got;
  }
  // Fetched before the line below is built, because GetFileType there may set the last error.
  // After a success the last error means nothing, so 0 is shown.
  const DWORD error = done != 0 ? 0 : GetLastError();
  say("stdin: type " + file_type(GetStdHandle(STD_INPUT_HANDLE)) + ", read " + number(total) +
      " bytes, last ReadFile returns " + number(static_cast<std::uint64_t>(done)) + ", got " +
      number(got) + ", error " + number(error));
  return 0;
}

int full(const wchar_t* name) {
  // CREATE_ALWAYS empties an existing file, so the offsets count from a clean start. The loop ends
  // only on a failed write; NAME should lie on a volume with little room.
  HANDLE file = CreateFileW(name, GENERIC_WRITE, share_all, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string block(std::size_t{1} << 20U, 'x');
  std::uint64_t offset = 0;
  for (;;) {
    OVERLAPPED where = at(offset);
    DWORD put = 0;
    if (WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &put, &where) == 0) {
      const DWORD error = GetLastError();
      say("write at " + number(offset) + " fails, error " + number(error) + ", put " + number(put));
      break;
    }
    // Advances by what was really written, so after a short write the next block goes on right
    // behind it. The start of that short write is therefore offset - put.
    offset += put;
    if (put < block.size()) {
      say("short write at " + number(offset - put) + ": " + number(put));
    }
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // With no argument the mode is empty and matches nothing. A mode that lacks its operand falls
  // through in the same way, and both end as "unknown mode" with status 2.
  const std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args") {
    say("argc " + number(static_cast<std::uint64_t>(argc)));
    for (int i = 2; i < argc; ++i) {
      say(hex(utf8(argv[i])));
    }
    return 0;
  }
  if (mode == L"files") {
    return files();
  }
  if (mode == L"big" && argc > 2) {
    return big(argv[2]);
  }
  if (mode == L"console") {
    return console();
  }
  if (mode == L"prompt") {
    return prompt();
  }
  if (mode == L"encoded") {
    return encoded();
  }
  if (mode == L"cp" && argc > 2) {
    return code_page(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
  }
  if (mode == L"crt") {
    return crt();
  }
  if (mode == L"nul") {
    return nul();
  }
  if (mode == L"stdin") {
    return read_stdin();
  }
  if (mode == L"full" && argc > 2) {
    return full(argv[2]);
  }
  if (mode == L"exit" && argc > 2) {
    // Text that does not start with a number gives 0, as wcstol does.
    return std::wcstol(argv[2], nullptr, 10);
  }
  say("unknown mode");
  return 2;
}
