#include "dialogue/console_input.h"

#include <array>
#include <cstdlib>

namespace dialogue {
namespace {

constexpr std::size_t block_size = std::size_t{64} * 1024;

constexpr std::array<unsigned char, 3> byte_order_mark{0xEF, 0xBB, 0xBF};

}  // namespace

ConsoleInput::ConsoleInput(platform::Input input)
    : input_(input), start_(platform::input_offset(input)) {
  // A pipe or a console can't give back what was read too far: it is read a byte a time.
  if (start_ >= 0) {
    // From malloc, which says when it has no memory, where operator new would end the tool.
    block_.reset(static_cast<char*>(std::malloc(block_size)));
    if (block_ != nullptr) {
      buffer_ = block_.get();
      size_ = block_size;
    }
  }
}

ConsoleInput::~ConsoleInput() { leave_rest(); }

void ConsoleInput::leave_rest() {
  if (left_) {
    return;
  }
  left_ = true;
  if (start_ >= 0) {
    // Just past the last byte looked at, which the dialogue has used even when it only
    // ended an answer.
    const auto used = static_cast<std::int64_t>(next_ + (peeked_ ? 1U : 0U));
    platform::set_input_offset(input_, start_ + used);
    return;
  }
  // The rest of the line typed on a terminal belongs to the answers.
  if (end_ > 0) {
    drop_typed_line(input_, buffer_[end_ - 1]);
  }
}

// Left there, the rest of the line would reach whatever reads the terminal next, such as the
// shell as a command. Only what has been typed already is dropped: the line's end may be
// still to come, and what is typed from then on is for the next reader.
void drop_typed_line(platform::Input input, char last) {
  if (!platform::is_terminal(input) || platform::ends_typed_line(input, last)) {
    return;
  }
  char byte = 0;
  while (platform::read_ready(input, &byte, 1) == 1 && !platform::ends_typed_line(input, byte)) {
  }
}

bool ConsoleInput::fill() {
  if (ended_) {
    return false;
  }
  if (start_ >= 0) {
    start_ += static_cast<std::int64_t>(end_);
  }
  next_ = 0;
  end_ = platform::read_input(input_, buffer_, size_);
  ended_ = end_ == 0;
  return !ended_;
}

int ConsoleInput::peek_input() {
  if (next_ == end_ && !fill()) {
    return -1;
  }
  peeked_ = true;
  return static_cast<unsigned char>(buffer_[next_]);
}

void ConsoleInput::take_input() {
  if (next_ < end_) {
    ++next_;
  }
  peeked_ = false;
}

void ConsoleInput::skip_byte_order_mark() {
  while (mark_bytes_ < byte_order_mark.size() && peek_input() == byte_order_mark.at(mark_bytes_)) {
    take_input();
    ++mark_bytes_;
  }
  if (mark_bytes_ == byte_order_mark.size()) {
    mark_bytes_ = 0;
  }
}

int ConsoleInput::peek() {
  if (!started_) {
    started_ = true;
    skip_byte_order_mark();
  }
  if (mark_next_ < mark_bytes_) {
    return byte_order_mark.at(mark_next_);
  }
  return peek_input();
}

void ConsoleInput::take() {
  if (mark_next_ < mark_bytes_) {
    ++mark_next_;
    return;
  }
  take_input();
}

}  // namespace dialogue
