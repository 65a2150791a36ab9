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
// and never emptied here. The destination is not opened when the source can't be. The pair
// is refused when both names lead to the same file, and so is a file that standard output
// goes to, where the tool's own lines would mix with the bytes: as the source (a file
// that can't be opened) or as the destination (one that can't be created). A destination
// this run created is then removed again.
std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name, Writing writing);

// Removes `file`, opened as `name`, if this run created it, `name` still leads to it and
// nothing was written into it: for a run that fails before it has written a byte.
void remove_if_created(const OpenFile& file, const std::string& name);

// Copies `from` into `destination` at `offset`, as copy_block does, then closes the
// destination. Gives how the copy ended (the count reached or the source's end), or the
// fault that stopped it; a destination that fails to close counts as a failed write.
std::variant<CopyEnd, Fault> copy_and_close(const Endpoint& from, OpenFile& destination,
                                            std::uint64_t offset,
                                            std::optional<std::uint64_t> count);

}  // namespace bytecopy
