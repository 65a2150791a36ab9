#include "bytecopy/drop_behind.h"

#include <algorithm>

#include "bytecopy/file_calls.h"

namespace bytecopy {

DropBehind::DropBehind(const Endpoint& from, const Endpoint& to, const Progress& progress)
    : active_(true),
      from_(from.handle),
      to_(to.handle),
      first_in_(progress.in),
      first_out_(progress.out),
      sent_(progress.out),
      unsent_(progress.out) {}

DropBehind DropBehind::for_block(const Endpoint& from, const Endpoint& to,
                                 const Progress& progress) {
  // A block of a window or less is never looked at: the look would cost more than the
  // cache it could spare.
  if (!from.kind.regular || !to.kind.regular || !progress.counted || progress.remaining <= window) {
    return {};
  }
  const auto memory = memory_available();
  if (!memory || progress.remaining < *memory / 2) {
    return {};
  }
  return {from, to, progress};
}

std::uint64_t DropBehind::step_from(std::uint64_t out) const { return window - out % window; }

bool DropBehind::passed(const Progress& progress) {
  // The windows end on multiples of their size in the destination, where its pages end.
  const std::uint64_t written = progress.out - progress.out % window;
  if (!active_ || written <= unsent_) {
    return true;
  }
  const platform::WritingOut started = start_writing_out(to_, unsent_, written - unsent_);
  // The windows sent before the last `on_the_way` ones are waited for and given back.
  const std::uint64_t given_back = written - std::min(written, on_the_way * window);
  const std::uint64_t size = given_back > sent_ ? given_back - sent_ : 0;
  const platform::WritingOut done =
      started == platform::WritingOut::done ? write_out(to_, sent_, size) : started;
  if (done != platform::WritingOut::done) {
    // Bytes not known to be on the disk keep their pages.
    active_ = false;
    return done != platform::WritingOut::failed;
  }
  advise_not_needed(to_, sent_, size);
  sent_ += size;
  // The source's pages may sit across a window's ends, where the source is read at another
  // offset than the destination is written: the system gives back only those wholly in a
  // range, so each range starts where the copy did.
  advise_not_needed(from_, first_in_, sent_ - first_out_);
  unsent_ = written;
  return true;
}

bool DropBehind::finish(const Progress& progress) {
  if (!active_) {
    return true;
  }
  active_ = false;
  const bool sent =
      progress.out <= unsent_ ||
      start_writing_out(to_, unsent_, progress.out - unsent_) != platform::WritingOut::failed;
  advise_not_needed(from_, first_in_, progress.in - first_in_);
  return sent;
}

}  // namespace bytecopy
