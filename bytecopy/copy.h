// The byte copy of both tools, and the one entry to it: the two files of a run opened,
// the destination made ready, the copy, and the destination closed. The copy's result is
// that of copying one byte at a time, the count tested before each byte and the source's
// end after it; the bytes move in blocks through one buffer of a fixed size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bytecopy/basics.h"
#include "bytecopy/file_descriptor.h"

namespace bytecopy {

// One of the two files of a run, open.
struct OpenFile {
  std::string name;  // as it was opened
  FileDescriptor fd;
  FileKind kind;
  FileIdentity identity;
  bool created = false;  // by this run, which found no file of that name
  // Of a file created without a name: the name it takes with its first bytes.
  std::string name_to_give{};

  // This file as one side of a copy that starts at `offset`.
  Endpoint at(std::uint64_t offset) const { return {fd.get(), offset, kind}; }
};

struct FilePair {
  OpenFile source;
  OpenFile destination;
};

// How the destination is written: from its start, in order when it can't be positioned
// (a FIFO is then opened once a reader has it open), or at an offset, which a FIFO never
// has.
enum class Writing { from_start, at_offset };

// Opens `source_name` for reading and `destination_name` for writing, created when missing
// and never emptied here. Whatever refuses the source is decided before the destination is
// opened. The refusals, in the order they are made:
// - a source that can't be opened, or is a folder: cannot_open;
// - a source that is the file or pipe standard output goes to, where the tool's own lines
//   would be read into the block: cannot_open;
// - a FIFO to be written at an offset, which it never has: cannot_position;
// - a destination that can't be opened or created: cannot_create (cannot_position for a
//   FIFO with no reader);
// - both names leading to the same file: same_file;
// - a destination that is standard output's file, where the lines would mix with the
//   bytes: cannot_create.
// A destination this run created is discarded when the pair is refused after it.
std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name, Writing writing);

// Closes `file`, for a run that fails before it has written a byte into it: a file this run
// created without a name is gone with it, and one it created with its name is removed first
// if it is still empty, still under its name and open nowhere else, where the system can be
// sure of that.
void discard(OpenFile& file);

// What becomes of the bytes the destination holds: those outside the block are kept (an
// insertion), or all are cut away (an extraction). A regular file is cut to nothing only
// once the block's first bytes have been read, or once it is known that the block is empty,
// so that a source that can't be read leaves the destination as it was; any other file is
// written as it is.
enum class OldBytes { kept, cut };

// Whether `file` can be written at `offset`; a block written anywhere else would land in
// the wrong place.
bool can_write_at(const OpenFile& file, std::uint64_t offset);

// Copies from `from` to `to` through `buffer` until `count` bytes are copied or the source
// ends first; with no count, until the source ends. A count of 0 reads nothing. Between two
// regular files only the source's data is copied: its holes stay holes past the
// destination's end and over its holes, and become zeros over the data it holds; the kernel
// copies the data itself where that is faster. Where the source ends is always found by
// reading it or by asking for its length at that moment, so a source that changes during
// the copy ends it as a copy one byte at a time would end. Gives how the copy ended, or the
// read or write that failed.
Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  const Buffer& buffer);

// Copies `from` into `destination` at `offset`, as copy_block does, its old bytes kept or cut
// as `old_bytes` says, then closes the destination, discarded if the copy failed. A regular
// source gives no byte past the length it had when it was opened (when that length is not
// 0, which files such as those of /proc show): a source that another name of the
// destination grows, which the same-file check can't always see, ends. A destination that
// fails to close, or to take its name, counts as a failed write.
Copied copy_and_close(const Endpoint& from, OpenFile& destination, std::uint64_t offset,
                      std::optional<std::uint64_t> count, const Buffer& buffer, OldBytes old_bytes);

}  // namespace bytecopy
