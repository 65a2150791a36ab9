#include "dialogue/console_input.h"

#include <unistd.h>

#include <cerrno>

namespace dialogue {
namespace {

constexpr std::size_t block_size = std::size_t{64} * 1024;

}  // namespace

ConsoleInput::ConsoleInput(int fd) : fd_(fd), start_(::lseek(fd, 0, SEEK_CUR)) {
  // A pipe or a terminal can't give back what was read too far: it is read a byte a time.
  buffer_.resize(start_ >= 0 ? block_size : 1);
}

ConsoleInput::~ConsoleInput() {
  if (start_ >= 0) {
    // Just past the last byte looked at, which the dialogue has used even when it only
    // ended an answer. Nothing depends on it within the tool, and there is nowhere to
    // report that it failed.
    const auto used = static_cast<off_t>(next_ + (peeked_ ? 1U : 0U));
    static_cast<void>(::lseek(fd_, start_ + used, SEEK_SET));
  }
}

bool ConsoleInput::fill() {
  if (ended_) {
    return false;
  }
  if (start_ >= 0) {
    start_ += static_cast<off_t>(end_);
  }
  next_ = 0;
  end_ = 0;
  ssize_t got = -1;
  do {
    got = ::read(fd_, buffer_.data(), buffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(got);
  return true;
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
