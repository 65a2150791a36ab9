// What the byte copy needs of the system: opening files by their UTF-8 names, telling what
// they are, reading and writing them at offsets or in order, and the file systems' own
// ways of copying and of keeping holes. One implementation per system (platform_posix.cpp,
// platform_windows.cpp); a system without one of those ways declines it. Each gives what the
// system said: a rule that holds on every system is applied above, once, by the layer that
// makes the call (file_calls.h for names, reads, writes and holes; the kernel copy's and the
// walk's bounds in transfer.cpp and sparse_copy.cpp). The byte copy calls here through
// file_calls.h alone. Every name handed here is one that names a file (file_calls.h), and
// every offset is at most largest_offset, as is the offset just past the bytes a call reads
// or writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bytecopy/endpoint.h"

namespace bytecopy::platform {

// Closes `handle`; false when the close reported an error (for a file written to, the data
// may not have reached it).
[[nodiscard]] bool close(Handle handle);

// The largest offset a file can be read or written at.
constexpr std::uint64_t largest_offset = INT64_MAX;

struct FileStatus {
  FileKind kind;
  std::uint64_t size = 0;  // of a regular file
  bool directory = false;
  FileIdentity identity;
};

// Opens `name` for reading; no_handle() when it can't be opened.
Handle open_for_reading(const std::string& name);

struct Destination {
  Handle handle = no_handle();
  bool created = false;              // by this call, which found no file of that name
  bool fifo_without_reader = false;  // then not opened, unless told to wait for the reader
  // For a file created without a name (Linux's O_TMPFILE), or with one that it keeps only
  // once told to (Windows' file removed at close): the folder it was made in, open (where
  // the name is given in it), and the name it is to take, which `name` leads to; empty for a
  // file opened or created with its name.
  Handle folder = no_handle();
  std::string name_to_give{};
  // Of the file opened: its status, taken once by the opening; nothing when it can't be
  // read.
  std::optional<FileStatus> status{};
};

// Opens `name` for writing, never emptying it; a missing file is created, exclusively so
// that the caller knows it made it, and where the system can, without a name (or, on
// Windows, marked to be removed at close): name_file gives it the name later, and closed
// without one, it is gone. A FIFO that nobody reads is opened once a reader comes when
// `wait_for_reader`, and not opened otherwise.
Destination open_for_writing(const std::string& name, bool wait_for_reader);

// How a file created without a name took its name.
struct NameGiven {
  enum class End {
    named,   // the file has the name, and `handle` is a descriptor of it under that name
    moved,   // `handle` now leads to another file that has the name: the bytes written so far
             // are not in it
    failed,  // the name can't be given
  };
  End end = End::failed;
  // Of the file moved to, when it was opened.
  std::uint64_t length = 0;
  FileIdentity identity{};
};
// Gives `handle`, a file that open_for_writing created without a name (or marked to be
// removed at close), the name `name_to_give` in its open `folder`. Where the file can't be named (a
// system that refuses the link), `handle` is moved to a file created with that name. A name that
// another file has taken meanwhile fails, unless `take_found`: `handle` is then moved to that file,
// if it is a regular file. Takes no memory.
[[nodiscard]] NameGiven name_file(Handle handle, Handle folder, const char* name_to_give,
                                  bool take_found);

std::optional<FileStatus> status(Handle handle);

// Standard output, when it goes to a regular file, a pipe or a disk (a block device): a file
// that the tools' own lines would reach too.
std::optional<FileStatus> standard_output_file();

// Whether `name` leads to a FIFO, which is never a place to write at an offset.
bool names_fifo(const std::string& name);

// Sets the file's length, cutting or lengthening it.
[[nodiscard]] bool set_length(Handle handle, std::uint64_t length);

// Sets the file's own position to `offset`; false when it has none that can be set.
[[nodiscard]] bool set_position(Handle handle, std::uint64_t offset);

// Reads at most `size` bytes at `offset`, or from the file's own position when it can't be
// positioned; the number read, 0 at the end, nothing on an error. A file read in order that
// has nothing yet is waited for (on POSIX systems, a terminal whose read times out, or one
// left non-blocking: read_waiting, waiting_read.h).
std::optional<std::size_t> read_at(Handle handle, std::uint64_t offset, char* buffer,
                                   std::size_t size);
std::optional<std::size_t> read_next(Handle handle, char* buffer, std::size_t size);

// Writes at most `size` bytes at `offset`, or at the file's own position; the number
// written, or nothing on an error.
std::optional<std::size_t> write_at(Handle handle, std::uint64_t offset, const char* buffer,
                                    std::size_t size);
std::optional<std::size_t> write_next(Handle handle, const char* buffer, std::size_t size);

// Tells the system that the file is read from start to end.
void advise_sequential(Handle handle);

// The memory this process may still take before the system has to reclaim some of it: what
// its memory cgroup, and each cgroup above it, allows less what that cgroup uses already, and
// no more than the machine's available memory; nothing where the system doesn't say. Read
// from the system's files under `root` (empty for the system's own), which takes memory.
std::optional<std::uint64_t> memory_room(const std::string& root);

enum class WritingOut { done, unsupported, failed };
// Starts writing the file's changed bytes in `size` bytes at `offset` out to its disk, and
// returns without waiting for them; unsupported where the system can't be told so.
WritingOut start_writing_out(Handle handle, std::uint64_t offset, std::uint64_t size);
// Writes the file's changed bytes in `size` bytes at `offset` out to its disk, and waits until
// they are there (not the file system's own records of where they lie); failed when the
// disk did not take them.
WritingOut write_out(Handle handle, std::uint64_t offset, std::uint64_t size);

// Tells the system that the file's bytes in `size` bytes at `offset` won't be needed again
// soon: its cache of them, those not still to be written, is given back.
void advise_not_needed(Handle handle, std::uint64_t offset, std::uint64_t size);

// The size of the pages in which the system caches files.
std::uint64_t page_size();

// Which of the file's pages from `offset` on, a multiple of page_size(), are in the system's
// cache: one byte for each page in `in_cache`, not 0 for a page that is. False where the
// system can't tell.
[[nodiscard]] bool pages_in_cache(Handle handle, std::uint64_t offset,
                                  std::span<unsigned char> in_cache);

// Whether the file lives on a file system that copies on its server, whatever the offsets.
bool copies_on_server(Handle handle);

// How a copy of a range by the system itself ended.
enum class RangeCopyEnd {
  copied,             // some bytes, or none at the source's end (or a size it doesn't know)
  declined,           // a copy it can't do between these files, or can't do now: the rest
                      // is for the buffered loop
  declined_at_start,  // as declined, but only sound before any byte was copied
  out_of_space,       // the destination's file system is full
  failed,             // an error of either file
};
struct RangeCopy {
  std::uint64_t copied = 0;
  RangeCopyEnd end = RangeCopyEnd::declined;
};
// Copies at most `size` bytes from `in` to `out` by the system's own copy, which may share
// the blocks between both files; a system without one declines.
RangeCopy copy_range(Handle from, std::uint64_t in, Handle to, std::uint64_t out,
                     std::uint64_t size);

// What the file system says of where the file's next data, or its next hole, begins at or
// after `position`: `none` when there is none from `position` on (for a hole, `position`
// is at or past the end), `unknown` where the system doesn't know the file's holes.
// Windows, which doesn't look for holes within a file, answers seek_hole with the file's
// length all the same, as a system that looks for them answers for a file without holes:
// its one call for it gives that length, and the walk then takes the steps it takes on
// such a file elsewhere. A POSIX system that can't look for holes answers `unknown`, so
// that it makes no call beyond the reads and writes.
struct Found {
  enum class Kind { at, none, unknown, failed };
  Kind kind = Kind::failed;
  std::uint64_t position = 0;  // of Kind::at
};
Found seek_data(Handle handle, std::uint64_t position);
Found seek_hole(Handle handle, std::uint64_t position);

// Makes `size` bytes at `offset` read as zeros and gives the space of the whole blocks
// among them back to the file system, without changing the file's length; nothing is done
// where that can't be.
void free_blocks(Handle handle, std::uint64_t offset, std::uint64_t size);

enum class Zeroing { done, unsupported, failed };
// Makes `size` bytes at `offset` read as zeros in the space they take, without changing
// the file's length; unsupported where zero bytes are to be written instead (also when the
// file system has no room for the change itself).
Zeroing zero_range(Handle handle, std::uint64_t offset, std::uint64_t size);

}  // namespace bytecopy::platform
