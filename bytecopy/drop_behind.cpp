#include "bytecopy/drop_behind.h"

#include <algorithm>
#include <span>

#include "bytecopy/file_calls.h"

namespace bytecopy {

DropBehind::DropBehind(platform::Handle from, std::uint64_t in, platform::Handle to,
                       std::uint64_t out, std::uint64_t data)
    : armed_(true),
      data_left_(data),
      from_(from),
      to_(to),
      shift_(in - out),
      sent_(out),
      unsent_(out),
      page_(page_size()) {}

std::uint64_t DropBehind::step_from(std::uint64_t out) const {
  return armed_ ? window - out % window : UINT64_MAX;
}

void DropBehind::reading(std::uint64_t in, std::uint64_t size) {
  if (!armed_) {
    return;
  }
  // The pages that these reads and `look_ahead` bytes after them hold; those before the last
  // looked at were looked at already, and those skipped (a hole) are never read.
  const std::uint64_t end = (in + std::min(size + look_ahead, UINT64_MAX - in) + page_ - 1) / page_;
  std::uint64_t first = std::max(in / page_, looked_to_);
  while (first < end) {
    const std::span<unsigned char> answer(
        in_cache_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                              end - first, std::max<std::uint64_t>(window / page_, 1))));
    if (!can_look_ || !pages_in_cache(from_, first * page_, answer)) {
      // Where the system can't tell, every page is taken as brought in.
      can_look_ = false;
      brought_in(first, end);
      break;
    }
    for (std::size_t page = 0; page < answer.size(); ++page) {
      if ((answer[page] & 1U) == 0) {
        brought_in(first + page, first + page + 1);
      }
    }
    first += answer.size();
  }
  looked_to_ = std::max(looked_to_, end);
}

void DropBehind::brought_in(std::uint64_t first, std::uint64_t end) {
  if (run_count_ > 0 && runs_[run_count_ - 1].end == first) {
    runs_[run_count_ - 1].end = end;
  } else if (run_count_ < runs_.size()) {
    runs_[run_count_++] = {.start = first, .end = end};
  }
}

void DropBehind::give_back_source(std::uint64_t end) {
  const std::uint64_t end_page = end / page_;
  // A page of the cache may be part of a larger folio, which is given back only whole: a run
  // cut here is given back again from the window this cut is in, so that a folio across the
  // cut goes once the rest of it is given back, and no further back than that.
  const std::uint64_t cut_window = (end_page * page_ - end_page * page_ % window) / page_;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < run_count_; ++at) {
    Run run = runs_[at];
    if (run.start < end_page) {
      advise_not_needed(from_, run.start * page_,
                        (std::min(run.end, end_page) - run.start) * page_);
      run.start = std::max(run.start, cut_window);
    }
    if (run.end > end_page) {
      runs_[kept++] = run;
    }
  }
  run_count_ = kept;
}

bool DropBehind::passed(const Progress& progress, std::uint64_t data) {
  if (!armed_) {
    return true;
  }
  if (!active_) {
    if (data < data_left_) {
      data_left_ -= data;
      return true;
    }
    active_ = true;
  }
  // The windows end on multiples of their size in the destination, where its pages end.
  const std::uint64_t written = progress.out - progress.out % window;
  if (written <= unsent_) {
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
    armed_ = false;
    return done != platform::WritingOut::failed;
  }
  advise_not_needed(to_, sent_, size);
  sent_ += size;
  give_back_source(sent_ + shift_);
  unsent_ = written;
  return true;
}

bool DropBehind::finish(const Progress& progress) {
  if (!armed_ || !active_) {
    return true;
  }
  armed_ = false;
  const bool sent =
      progress.out <= unsent_ ||
      start_writing_out(to_, unsent_, progress.out - unsent_) != platform::WritingOut::failed;
  // Up to the page that holds the last byte read: those looked at past it were not read.
  give_back_source((progress.in + page_ - 1) / page_ * page_);
  return sent;
}

}  // namespace bytecopy
