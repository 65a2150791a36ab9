#include "dialogue/console_input.h"

namespace dialogue {
namespace {

constexpr std::size_t block_size = std::size_t{64} * 1024;

}  // namespace

ConsoleInput::ConsoleInput(platform::Input input)
    : input_(input), start_(platform::input_offset(input)) {
  // A pipe or a console can't give back what was read too far: it is read a byte a time.
  buffer_.resize(start_ >= 0 ? block_size : 1);
}

ConsoleInput::~ConsoleInput() {
  if (start_ >= 0) {
    // Just past the last byte looked at, which the dialogue has used even when it only
    // ended an answer.
    const auto used = static_cast<std::int64_t>(next_ + (peeked_ ? 1U : 0U));
    platform::set_input_offset(input_, start_ + used);
    return;
  }
  // The rest of the line typed on a terminal belongs to the answers: left there, it would
  // reach whatever reads the terminal next, such as the shell as a command. A terminal
  // hands over whole lines, so this doesn't wait.
  if (end_ > 0 && buffer_[0] != '\n' && platform::is_terminal(input_)) {
    while (platform::read_input(input_, buffer_.data(), 1) == 1 && buffer_[0] != '\n') {
    }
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
  end_ = platform::read_input(input_, buffer_.data(), buffer_.size());
  ended_ = end_ == 0;
  return !ended_;
}

int ConsoleInput::peek() {
  if (next_ == end_ && !fill()) {
    return -1;
  }
  peeked_ = true;
  return static_cast<unsigned char>(buffer_[next_]);
}

void ConsoleInput::take() {
  if (next_ < end_) {
    ++next_;
  }
  peeked_ = false;
}

}  // namespace dialogue
