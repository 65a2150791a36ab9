// Opening the two files of a run: the one read from first, then the one written into.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "bytecopy/copy.h"
#include "bytecopy/fault.h"
#include "bytecopy/file_descriptor.h"
#include "bytecopy/platform.h"

namespace bytecopy {

struct OpenFile {
  std::string name;  // as it was opened
  FileDescriptor fd;
  FileKind kind;
  platform::FileIdentity identity;
  bool created = false;  // by this run, which found no file of that name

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
// opened: a source that can't be opened, and the file or pipe that standard output goes
// to, where the tool's own lines would be read into the block (a file that can't be
// opened either). A FIFO is not opened to be written at an offset (a file that can't be
// positioned). The pair is refused when both names lead to the same file, and so is a
// destination that is standard output's file, where the lines would mix with the bytes
// (one that can't be created). A destination this run created is then discarded.
std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name, Writing writing);

// Closes `file`, removing it first if this run created it and it is still empty, still
// under its name and open nowhere else: for a run that fails before it has written a
// byte.
void discard(OpenFile& file);

// Copies `from` into `destination` at `offset`, as copy_block does, then closes the
// destination, discarded if the copy failed. Gives how the copy ended (the count reached
// or the source's end), or the fault that stopped it; a destination that fails to close
// counts as a failed write.
std::variant<CopyEnd, Fault> copy_and_close(const Endpoint& from, OpenFile& destination,
                                            std::uint64_t offset,
                                            std::optional<std::uint64_t> count,
                                            const Buffer& buffer);

}  // namespace bytecopy
