// One side of a copy, and what the copy knows of its file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bytecopy/handle.h"
#include "bytecopy/unique_handle.h"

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

// A destination that the run created without a name: it takes `name` in `folder` once the
// first bytes are in it, or at the end of a copy that wrote none, so that a run that fails
// before then leaves no file behind.
struct Naming {
  UniqueHandle folder;  // the folder it was made in, open since then
  std::string name;     // empty for a file created with its name; kept once it has it
  bool done = true;
  // Whether a file that another program gave the name meanwhile takes the block instead
  // (written at an offset, it loses no byte), where otherwise the name can't be given.
  bool takes_found_file = false;
  // Of a destination that went on in another file when it was named: that file's length
  // then, until the copy has taken it into account.
  std::optional<std::uint64_t> moved_to_length{};
  // The files that a destination refused at its opening would have been: the source, and
  // standard output's own file. A found file that is one of them fails the naming.
  FileIdentity source{};
  std::optional<FileIdentity> output{};
};

// One side of a copy. A positionable file is read or written from `offset` on (the position
// of a regular file may move while its data is looked for); any other file is read or
// written in order from its current position, and a source first skips `offset` bytes by
// reading them.
struct Endpoint {
  platform::Handle handle = platform::no_handle();
  std::uint64_t offset = 0;
  FileKind kind{};
  // Of a regular file: its length as the copy starts (a destination emptied for the copy
  // holds nothing).
  std::uint64_t length = 0;
  Naming* naming = nullptr;  // of a destination that has no name yet
};

}  // namespace bytecopy
