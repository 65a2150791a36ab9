// The two files of a run, open: the source, and the destination.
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

// The destination, open. A file this run created without a name, closed before it has
// one, is gone.
class OpenDestination {
 public:
  // This file as the destination of a copy that starts at `offset`: one without a name yet
  // takes it with its first bytes.
  Endpoint at(std::uint64_t offset);

  // Gives a file created without a name its name, if its copy wrote none, and closes it;
  // false when either fails (for a file written to, the data may not have reached it).
  [[nodiscard]] bool close();

  OpenFile file;
  // Of a file created without a name: the name it takes with its first bytes, with
  // whether it has it yet.
  Naming naming;
};

}  // namespace bytecopy
