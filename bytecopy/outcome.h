// How a run ends: its files refused, its copy stopped by a read or a write, or the copy done.
#pragma once

#include <variant>

namespace bytecopy {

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
