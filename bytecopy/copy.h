// The byte copy's one entry for the tools: the two files of a run opened and made ready for
// the block (prepare), then the block copied into the destination and the destination
// closed (PreparedCopy::run).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "bytecopy/open_file.h"
#include "bytecopy/outcome.h"

namespace bytecopy {

// Where the block goes in the destination.
struct Writing {
  enum class Way { replacing_all, at_offset };
  Way way = Way::replacing_all;
  std::uint64_t offset = 0;  // of Way::at_offset

  // In place of all the destination holds: it is written from its start, in order when it
  // can't be positioned (a FIFO is then opened once a reader has it open), and its old bytes
  // are cut away (copy_block_replacing, block.h).
  static constexpr Writing replacing_all() { return {}; }
  // Over the destination's bytes from `offset` on, every byte outside the block kept. A
  // file that can't be written there (a FIFO, which is never opened then, a pipe, a
  // terminal, or an offset past the largest) is refused.
  static constexpr Writing at(std::uint64_t offset) {
    return {.way = Way::at_offset, .offset = offset};
  }
};

// What a run moves: `count` bytes of `source` from `from` on (all that follows, with no
// count), into `destination` as `writing` says.
struct Request {
  std::string source{};
  std::uint64_t from = 0;
  std::optional<std::uint64_t> count{};
  std::string destination{};
  Writing writing{};
};

// The two files of a run, open and ready for the block.
class PreparedCopy {
 public:
  // Copies the block (copy_block, block.h) and closes the destination before it returns, as
  // the two files are good for one copy: a file this run created without a name that a
  // failed copy never named is gone then. A regular source gives no byte past the length
  // it had when it was opened (when that length is not 0, which files such as those of
  // /proc show): a source that another name of the destination grows, which the same-file
  // check can't always see, ends. A destination that fails to close, or to take its name,
  // counts as a failed write.
  Copied run(std::span<char> buffer) &&;

  // The most bytes that run() moves through its buffer at a time, where that is known before
  // the copy (Buffer's size): the block's length, for a source read where it stands whose
  // block is counted or bounded by its length; nothing otherwise (a source read in order
  // first skips up to the block through the buffer).
  std::optional<std::uint64_t> block_bound() const;

  // The source's handle, open for as long as this is, after run() too: so that a terminal's
  // rest of the block's line can be dropped once the copy is over (corvain/extraction.cpp).
  platform::Handle source_handle() const { return source_.handle.get(); }

  // The memory the run may take, where the system says and the copy may need to know: for a
  // block that a small buffer doesn't hold.
  std::optional<std::uint64_t> memory_room() const { return room_; }

 private:
  friend std::variant<PreparedCopy, Fault> prepare(const Request& request);
  explicit PreparedCopy(const Request& request)
      : from_(request.from), count_(request.count), writing_(request.writing) {}

  // The block's length as the source's length bounds it (`count_` where it doesn't), and
  // whether it does.
  struct Wanted {
    std::optional<std::uint64_t> count;
    bool bounded = false;
  };
  Wanted wanted() const;

  std::uint64_t from_;
  std::optional<std::uint64_t> count_;
  Writing writing_;
  OpenFile source_;
  OpenDestination destination_;
  std::optional<std::uint64_t> room_;
  // The data that the copy writes before it gives the block's cache back (DropBehind), for a
  // block too large for the memory the run may take; nothing for any other.
  std::optional<std::uint64_t> give_back_after_;
};

// Opens the request's source for reading and its destination for writing, created when
// missing and never emptied here, and makes the destination ready as `writing` says.
// Whatever refuses the source is decided before the destination is opened. The refusals,
// in the order they are made:
// - a source that can't be opened, or is a folder: cannot_open;
// - a source that is the file, disk or pipe that standard output goes to, where the tool's
//   own lines would be read into the block: cannot_open;
// - a FIFO to be written at an offset, which it never has: cannot_position;
// - a destination that can't be opened or created: cannot_create (cannot_position for a
//   FIFO with no reader);
// - both names leading to the same file: same_file;
// - a destination that is standard output's file, where the lines would mix with the
//   bytes: cannot_create;
// - a destination that can't be written at the offset: cannot_position.
// A destination this run created without a name is gone when the pair is refused after it.
std::variant<PreparedCopy, Fault> prepare(const Request& request);

}  // namespace bytecopy
