// The two files of a run, open: the source, and the destination, which a run that fails
// before it has written a byte into a file it made takes away again.
#pragma once

#include <cstdint>
#include <string>

#include "bytecopy/endpoint.h"
#include "bytecopy/unique_handle.h"

namespace bytecopy {

// One of the two files of a run, open.
struct OpenFile {
  UniqueHandle handle;
  FileKind kind;
  std::uint64_t length = 0;  // of a regular file, when it was opened
  FileIdentity identity;

  // This file as one side of a copy that starts at `offset`.
  Endpoint at(std::uint64_t offset) const {
    return {.handle = handle.get(), .offset = offset, .kind = kind, .length = length};
  }
};

// The destination, open. A file this run created is discarded with it unless close() has
// closed it: one created without a name is gone with it, and one created with its name is
// removed first if it is still empty, still under its name and open nowhere else, where
// the system can be sure of that; one that can't be removed safely is left in place, empty.
class OpenDestination {
 public:
  OpenDestination() = default;
  OpenDestination(OpenDestination&&) = default;
  OpenDestination& operator=(OpenDestination&&) = delete;
  OpenDestination(const OpenDestination&) = delete;
  OpenDestination& operator=(const OpenDestination&) = delete;
  ~OpenDestination();

  // This file as the destination of a copy that starts at `offset`: one without a name yet
  // takes it with its first bytes.
  Endpoint at(std::uint64_t offset);

  // Gives a file created without a name its name, if its copy wrote none, and closes it;
  // false when either fails (for a file written to, the data may not have reached it).
  [[nodiscard]] bool close();

  OpenFile file;
  std::string name;      // as it was opened
  bool created = false;  // by this run, which found no file of that name
  // Of a file created without a name: the name it takes with its first bytes, with
  // whether it has it yet.
  Naming naming;
};

}  // namespace bytecopy
