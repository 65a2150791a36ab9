// The small types that every part of the byte copy shares: an open file's handle, kind and
// identity, one side of a copy, its buffer, and how a copy or a run ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

namespace bytecopy {

namespace platform {
#if defined(_WIN32)
using Handle = void*;  // a HANDLE
#else
using Handle = int;  // a file descriptor
#endif

// The value of a handle that is not open.
Handle no_handle();
}  // namespace platform

// What a copy needs to know of an open file.
struct FileKind {
  bool regular = false;
  // Reads and writes can be placed at any offset (a regular file or a block device); pipes,
  // terminals and character devices are read and written in order.
  bool positionable = false;
  std::uint64_t block_size = 1;
  // Of a regular file: its length when it was opened, kept up to date by whoever changes
  // it before a copy.
  std::uint64_t size = 0;
};

// A destination that the run created without a name: it takes `name` once the first bytes
// are in it, or at the end of a copy that wrote none, so that a run that fails before then
// leaves no file behind.
struct Naming {
  const char* name = nullptr;
  bool done = false;
};

// One side of a copy. A positionable file is read or written from `offset` on (the position
// of a regular file may move while its data is looked for); any other file is read or
// written in order from its current position, and a source first skips `offset` bytes by
// reading them.
struct Endpoint {
  platform::Handle fd = platform::no_handle();
  std::uint64_t offset = 0;
  FileKind kind;
  Naming* naming = nullptr;  // of a destination that has no name yet
};

// The size of the one buffer through which a copy moves bytes that the kernel doesn't
// copy itself.
constexpr std::size_t buffer_size = std::size_t{1024} * 1024;

// The one buffer of a copy, on a page boundary: `buffer_size` bytes, or fewer when the
// system can't give that much memory (down to one page, which it always has). Taken before
// the run changes any file, so that a shortage of memory never stops a copy halfway.
class Buffer {
 public:
  Buffer();
  char* data() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t page = 4096;
  struct Release {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char, Release> taken_;
  alignas(page) mutable std::array<char, page> page_{};
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Which file a handle or a name leads to, whatever the name.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t id_high = 0;
  std::uint64_t id_low = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The ways a run can fail: its files refused, or its copy stopped.
enum class Fault {
  cannot_open,
  cannot_create,
  cannot_position,
  same_file,
  read_failed,
  write_failed
};

// How a copy that did not fail ended.
enum class CopyEnd { count_reached, source_ended };

// How a copy ended: as it was to, or with the read or the write that failed.
class Copied {
 public:
  // Either converts: a copy's steps give back whichever way they ended.
  Copied(CopyEnd end) : ended_(end) {}
  Copied(Fault fault) : ended_(fault) {}

  bool failed() const { return std::holds_alternative<Fault>(ended_); }
  // Only for a copy that failed, or one that did not.
  Fault fault() const { return std::get<Fault>(ended_); }
  CopyEnd end() const { return std::get<CopyEnd>(ended_); }

  friend bool operator==(const Copied&, const Copied&) = default;

 private:
  std::variant<CopyEnd, Fault> ended_;
};

}  // namespace bytecopy
