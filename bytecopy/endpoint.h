// One side of a copy, and what the copy knows of its file.
#pragma once

#include <cstdint>
#include <string>

#include "bytecopy/handle.h"

namespace bytecopy {

// What a copy needs to know of an open file.
struct FileKind {
  bool regular = false;
  // Reads and writes can be placed at any offset (a regular file or a block device); pipes,
  // terminals and character devices are read and written in order.
  bool positionable = false;
  std::uint64_t block_size = 1;
};

// Which file a handle or a name leads to, whatever the name.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t id_high = 0;
  std::uint64_t id_low = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A destination that the run created without a name: it takes `name` once the first bytes
// are in it, or at the end of a copy that wrote none, so that a run that fails before then
// leaves no file behind.
struct Naming {
  std::string name;  // empty for a file that has its name
  bool done = true;
};

// One side of a copy. A positionable file is read or written from `offset` on (the position
// of a regular file may move while its data is looked for); any other file is read or
// written in order from its current position, and a source first skips `offset` bytes by
// reading them.
struct Endpoint {
  platform::Handle fd = platform::no_handle();
  std::uint64_t offset = 0;
  FileKind kind{};
  // Of a regular file: its length as the copy starts (a destination emptied for the copy
  // holds nothing).
  std::uint64_t length = 0;
  Naming* naming = nullptr;  // of a destination that has no name yet
};

}  // namespace bytecopy
