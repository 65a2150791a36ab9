#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "bytecopy/platform.h"
#include "utf16/utf16.h"

namespace bytecopy::platform {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// `name` in UTF-16, for the system's wide calls; nothing for a name that is no valid UTF-8.
std::optional<std::wstring> wide_name(const std::string& name) { return utf16::of_utf8(name); }

Handle open_wide(const std::wstring& name, DWORD access, DWORD disposition,
                 DWORD flags = FILE_ATTRIBUTE_NORMAL, DWORD share = share_all) {
  return CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Writing, and reading the attributes that status() asks for.
constexpr DWORD write_access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;

// Sets whether the file open in `handle`, which has DELETE access, is removed when its last
// handle is closed; false when the system refuses.
bool set_removed_at_close(Handle handle, bool removed) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = removed ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Creates `name`, which no file has, marked to be removed when its last handle is closed:
// however the run ends, even killed, the file stays only once name_file has taken the mark
// away. Windows lets no other program open a file so marked, but Wine does: a second run
// would write its block into a file that goes away with the first run. So the file is
// created shared for reading alone, and no other program opens it to write or remove it
// while this run has it open (a share mode stays what it was made with, even once the mark
// is taken away). Created unmarked where it can't be marked (DELETE access refused, a file
// system without the mark); that one stays, empty, if the run fails.
Destination create_marked(const std::string& name, const std::wstring& wide) {
  // Its name is the one it has, which name_file keeps: copied before the file is made.
  std::string to_give = name;
  Destination destination;
  destination.handle =
      open_wide(wide, write_access | DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ);
  if (destination.handle == no_handle() && GetLastError() == ERROR_ACCESS_DENIED) {
    destination.handle =
        open_wide(wide, write_access, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ);
  }
  destination.created = destination.handle != no_handle();
  if (destination.created && set_removed_at_close(destination.handle, true)) {
    destination.name_to_give = std::move(to_give);
  }
  return destination;
}

std::optional<FileIdentity> identity(Handle handle) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    static_assert(sizeof id.FileId.Identifier == 16);
    for (std::size_t i = 0; i < 8; ++i) {
      low |= std::uint64_t{id.FileId.Identifier[i]} << (8 * i);
      high |= std::uint64_t{id.FileId.Identifier[i + 8]} << (8 * i);
    }
    return FileIdentity{.volume = id.VolumeSerialNumber, .id_high = high, .id_low = low};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  return FileIdentity{
      .volume = information.dwVolumeSerialNumber,
      .id_low = (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow};
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  return place;
}

// One call moves at most what a DWORD counts.
DWORD part(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

std::optional<std::size_t> read(Handle handle, OVERLAPPED* place, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (ReadFile(handle, buffer, part(size), &got, place) != 0) {
    return got;
  }
  // The end of a file, read at or past it, and of a pipe whose writer has gone.
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
    return 0;
  }
  return std::nullopt;
}

std::optional<std::size_t> write(Handle handle, OVERLAPPED* place, const char* buffer,
                                 std::size_t size) {
  DWORD put = 0;
  if (WriteFile(handle, buffer, part(size), &put, place) == 0) {
    return std::nullopt;
  }
  return put;
}

}  // namespace

Handle no_handle() { return INVALID_HANDLE_VALUE; }

bool close(Handle handle) { return CloseHandle(handle) != 0; }

Handle open_for_reading(const std::string& name) {
  const auto wide = wide_name(name);
  // A folder can't be opened this way: it is no source.
  return wide ? open_wide(*wide, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN)
              : no_handle();
}

Destination open_for_writing(const std::string& name, bool /*wait_for_reader*/) {
  Destination destination;
  const auto wide = wide_name(name);
  if (!wide) {
    return destination;
  }
  destination.handle = open_wide(*wide, write_access, OPEN_EXISTING);
  if (destination.handle == no_handle() && GetLastError() == ERROR_FILE_NOT_FOUND) {
    destination = create_marked(name, *wide);
  }
  if (destination.handle != no_handle()) {
    destination.status = status(destination.handle);
  }
  return destination;
}

std::optional<FileStatus> status(Handle handle) {
  FileStatus file;
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    return std::nullopt;
  }
  if (type != FILE_TYPE_DISK) {
    // Consoles, pipes and devices have no file id: each stands for itself.
    file.identity = {.id_low = reinterpret_cast<std::uintptr_t>(handle)};
    return file;
  }
  FILE_BASIC_INFO basic{};
  LARGE_INTEGER size{};
  const auto id = identity(handle);
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0 ||
      GetFileSizeEx(handle, &size) == 0 || !id) {
    return std::nullopt;
  }
  // A folder is on a disk too: open_for_reading never opens one, but a handle opened with
  // FILE_FLAG_BACKUP_SEMANTICS may be one.
  file.directory = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  file.kind.regular = !file.directory;
  file.kind.positionable = file.kind.regular;
  file.size = static_cast<std::uint64_t>(size.QuadPart);
  file.identity = *id;
  return file;
}

std::optional<FileStatus> standard_output_file() {
  const Handle out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == no_handle()) {
    return std::nullopt;
  }
  const DWORD type = GetFileType(out);
  if (type != FILE_TYPE_DISK) {
    // A pipe has no file id to be compared with.
    return std::nullopt;
  }
  return status(out);
}

// A made file keeps the name it was created with once its mark is taken away; it is never
// moved to another file.
NameGiven name_file(Handle handle, Handle /*folder*/, const char* /*name_to_give*/,
                    bool /*take_found*/) {
  return {.end =
              set_removed_at_close(handle, false) ? NameGiven::End::named : NameGiven::End::failed};
}

bool names_fifo(const std::string& /*name*/) { return false; }

bool set_length(Handle handle, std::uint64_t length) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0;
}

bool set_position(Handle handle, std::uint64_t offset) {
  // A pipe and a console are read and written in order; SetFilePointerEx would not say so
  // for a console. Other devices, such as NUL, take the position they are given, and bytes
  // written to NUL go nowhere at any offset; none can be read back from where it was set
  // (the console's input_offset).
  const DWORD type = GetFileType(handle);
  DWORD mode = 0;
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_UNKNOWN ||
      (type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0)) {
    return false;
  }
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

std::optional<std::size_t> read_at(Handle handle, std::uint64_t offset, char* buffer,
                                   std::size_t size) {
  OVERLAPPED place = at(offset);
  return read(handle, &place, buffer, size);
}

std::optional<std::size_t> read_next(Handle handle, char* buffer, std::size_t size) {
  return read(handle, nullptr, buffer, size);
}

std::optional<std::size_t> write_at(Handle handle, std::uint64_t offset, const char* buffer,
                                    std::size_t size) {
  OVERLAPPED place = at(offset);
  return write(handle, &place, buffer, size);
}

std::optional<std::size_t> write_next(Handle handle, const char* buffer, std::size_t size) {
  return write(handle, nullptr, buffer, size);
}

void advise_sequential(Handle /*handle*/) {}

bool copies_on_server(Handle /*handle*/) { return false; }

// The copy takes the system's cache as it comes.
std::optional<std::uint64_t> memory_room(const std::string& /*root*/) { return std::nullopt; }

WritingOut start_writing_out(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
  return WritingOut::unsupported;
}

WritingOut write_out(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
  return WritingOut::unsupported;
}

void advise_not_needed(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {}

std::uint64_t page_size() { return 4096; }

// A large block's cache is never given back here (start_writing_out), so its pages are not
// looked at.
bool pages_in_cache(Handle /*handle*/, std::uint64_t /*offset*/,
                    std::span<unsigned char> /*in_cache*/) {
  return false;
}

// Windows shares blocks between files only on ReFS (FSCTL_DUPLICATE_EXTENTS_TO_FILE): the
// buffered loop does every copy.
RangeCopy copy_range(Handle /*from*/, std::uint64_t /*in*/, Handle /*to*/, std::uint64_t /*out*/,
                     std::uint64_t /*size*/) {
  return {.end = RangeCopyEnd::declined};
}

// Holes within a file are not looked for: a source's holes arrive as zero bytes.
Found seek_data(Handle /*handle*/, std::uint64_t /*position*/) {
  return {.kind = Found::Kind::unknown};
}

// The one hole a file has is the one past its end.
Found seek_hole(Handle handle, std::uint64_t position) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) == 0) {
    return {.kind = Found::Kind::failed};
  }
  const auto end = static_cast<std::uint64_t>(size.QuadPart);
  return position < end ? Found{.kind = Found::Kind::at, .position = end}
                        : Found{.kind = Found::Kind::none};
}

// Holes are not made: a copy's holes arrive as zero bytes.
void free_blocks(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {}

Zeroing zero_range(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
  return Zeroing::unsupported;
}

}  // namespace bytecopy::platform
