// Standard input as the dialogue reads it: byte by byte, and left, when the reading ends
// (leave_rest), just past the last byte the dialogue has looked at, so that what follows
// the answers is left to whoever reads the input next (the source itself, when it is
// standard input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dialogue/platform.h"

namespace dialogue {

class ConsoleInput {
 public:
  // Reads `input` in blocks when it can be positioned; one byte a call otherwise, and when
  // memory for a block can't be had.
  explicit ConsoleInput(platform::Input input);
  // leave_rest(), if the reading has not been ended yet.
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  ConsoleInput(ConsoleInput&&) = delete;
  ConsoleInput& operator=(ConsoleInput&&) = delete;

  // The next byte, as unsigned char, or a negative value at the end of the input or when
  // it can't be read. A UTF-8 byte order mark at the very start of the input, as some
  // editors write it before the text, is no part of it.
  int peek();
  // Consumes the byte that peek() showed.
  void take();

  // Ends the reading, and leaves the input to its next reader: an input that can be
  // positioned is set back just past the last byte looked at (the byte peek() showed last
  // is the dialogue's even when it was not taken, as it ended an answer); on a terminal,
  // what is left of the line typed so far, which belongs to the answers, is dropped
  // (drop_typed_line).
  // Called when the last answer has been read; peek() and take() are not called after it.
  void leave_rest();

 private:
  bool fill();
  int peek_input();
  void take_input();
  void skip_byte_order_mark();

  platform::Input input_;
  std::int64_t start_;  // the offset of the buffer's first byte; negative when not positionable
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, Free> block_;
  char byte_ = 0;
  char* buffer_ = &byte_;  // the block, when it could be had, or the one byte
  std::size_t size_ = 1;
  std::size_t next_ = 0;  // the byte peek() shows
  std::size_t end_ = 0;
  bool peeked_ = false;
  bool ended_ = false;
  bool started_ = false;
  bool left_ = false;  // leave_rest() has ended the reading
  // The first bytes of a byte order mark that the input began with, then not: they are the
  // answers' own, given before the input's next byte.
  std::size_t mark_bytes_ = 0;
  std::size_t mark_next_ = 0;
};

// On a terminal or console, drops what has been typed so far of the line that `last`, the
// byte read from `input` last, belongs to, with its line end, unless `last` ended that line
// (platform::ends_typed_line). Nothing on any other input.
void drop_typed_line(platform::Input input, char last);

}  // namespace dialogue
