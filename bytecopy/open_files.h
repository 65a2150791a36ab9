// Opening the two files of a run: the one read from first, then the one written into.
#pragma once

#include <string>
#include <variant>

#include "bytecopy/fault.h"
#include "bytecopy/file_descriptor.h"

namespace bytecopy {

struct FilePair {
  FileDescriptor source;
  FileDescriptor destination;
  bool destination_is_regular = false;
};

// Opens `source_name` for reading and `destination_name` for writing, created when missing
// and never emptied here. The destination is not opened when the source can't be, and the
// pair is refused when both names lead to the same file.
std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name);

// Whether reads and writes of `fd` can be placed at any offset (a regular file or a block
// device); pipes, terminals and character devices are read and written in order.
bool is_positionable(int fd);

}  // namespace bytecopy
