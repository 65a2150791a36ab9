// What a test tells the fault shim (tests/faults/shim/) through a run's environment, and what
// the shim writes back: each entry is built here for the tests and read here for the shim, so
// that both sides hold one form. The shim reads its entries before the tool's own start, so
// the reading takes no memory: it gives views into the text it is given.
//
//   BLOCKTOOLS_FAULTS       point[@file]:call[-last]:errno[,...]  the call-th call of `point`
//                           fails with errno, and each one after it up to the last-th when
//                           given (call 0: every call); with @file, only the calls on the file
//                           of that name (its last part) count. A point is one of libfiu's
//                           (posix/io/rw/pread, ...) or one of the shim's own (blocktools/...).
//   BLOCKTOOLS_FIRED        a file to which each point that fails is added, a line each, as
//                           the entry named it (with its @file), so that a test can tell that
//                           its fault was met
//   BLOCKTOOLS_HOLD         call:number:folder  the number-th call of `call` waits, before it
//                           is made, until the test lets it go: the shim makes folder/held,
//                           then waits for folder/go
//   BLOCKTOOLS_DELAY_US     microseconds slept before each read, write or kernel copy
//   BLOCKTOOLS_COPY_LIMIT   the most bytes one kernel copy may move
//   BLOCKTOOLS_STARVE_AFTER call  once the first call of `call` has been made (or from the
//                           run's start: starved_from_start), every malloc, calloc and
//                           realloc fails
//   BLOCKTOOLS_SYSTEM_FILES folder  the system's files that tell a process's memory, and the
//                           kernel's protections in sticky folders (/proc/sys/fs), are opened
//                           under folder instead: folder/proc/meminfo, ...
//   BLOCKTOOLS_CALLS        a file to which each call that writes a file's bytes out or gives
//                           its cache back is added, a line each (CallLine)
//   BLOCKTOOLS_CACHED       offset:size[,offset:size...]  mincore tells that the pages of a
//                           file mapped in these ranges of its bytes are in the cache, and no
//                           others (set and empty: none)
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fault_protocol {

// The variables' names, literals that end with a NUL byte.
namespace variable {
inline constexpr std::string_view faults = "BLOCKTOOLS_FAULTS";
inline constexpr std::string_view fired = "BLOCKTOOLS_FIRED";
inline constexpr std::string_view hold = "BLOCKTOOLS_HOLD";
inline constexpr std::string_view delay_us = "BLOCKTOOLS_DELAY_US";
inline constexpr std::string_view copy_limit = "BLOCKTOOLS_COPY_LIMIT";
inline constexpr std::string_view starve_after = "BLOCKTOOLS_STARVE_AFTER";
inline constexpr std::string_view system_files = "BLOCKTOOLS_SYSTEM_FILES";
inline constexpr std::string_view calls = "BLOCKTOOLS_CALLS";
inline constexpr std::string_view cached = "BLOCKTOOLS_CACHED";
inline constexpr std::string_view read_ahead = "BLOCKTOOLS_READ_AHEAD";
}  // namespace variable

// The calls that a hold or a starvation names beside the plain ones, named as they are
// (pread, pwrite, copy_file_range, sync_file_range, ftruncate, unlink): an lseek for data,
// one for a hole, an open for writing that opened a file (held, or starving, just after it),
// one that found no file, and a linkat that linked one (both held just after).
inline constexpr std::string_view seek_data = "seek_data";
inline constexpr std::string_view seek_hole = "seek_hole";
inline constexpr std::string_view opened_to_write = "opened_to_write";
inline constexpr std::string_view missing_to_write = "missing_to_write";
inline constexpr std::string_view linked = "linked";
// BLOCKTOOLS_STARVE_AFTER's value for a run that has no memory from its start.
inline constexpr std::string_view starved_from_start = "start";

// What the lines of BLOCKTOOLS_CALLS say a call did: sent a range of the file to the disk,
// waited until it was there too, or gave its cache back.
inline constexpr std::string_view write_out = "write-out";
inline constexpr std::string_view wait_out = "wait-out";
inline constexpr std::string_view drop = "drop";
// One line of BLOCKTOOLS_CALLS: what, the last part of the file's name, the offset and the
// size, separated by blanks.
struct CallLine {
  std::string_view what;
  std::string_view file;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// `variable`=`value`, an entry of the environment.
inline std::string setting(std::string_view variable, std::string_view value) {
  return std::string(variable) + "=" + std::string(value);
}
inline std::string setting(std::string_view variable, std::int64_t value) {
  return setting(variable, std::to_string(value));
}

// One point of BLOCKTOOLS_FAULTS.
struct Point {
  std::string_view name;
  std::string_view file{};  // empty: a call on any file
  long call = 1;            // 0: every call
  long last = 0;            // 0: the call alone
  int error = 0;
};

// The point as its entry names it, and as BLOCKTOOLS_FIRED says it failed.
inline std::string named(const Point& point) {
  return std::string(point.name) + (point.file.empty() ? "" : "@" + std::string(point.file));
}

// The entry of BLOCKTOOLS_FAULTS that fails these points.
inline std::string failing(const std::vector<Point>& points) {
  std::string list;
  for (const Point& point : points) {
    list += (list.empty() ? "" : ",") + named(point) + ":" + std::to_string(point.call) +
            (point.last > point.call ? "-" + std::to_string(point.last) : "") + ":" +
            std::to_string(point.error);
  }
  return setting(variable::faults, list);
}

// The files of a hold's folder: made by the run when it is held, and by the test to let it go.
inline constexpr std::string_view held_file = "held";
inline constexpr std::string_view go_file = "go";

// The entry of BLOCKTOOLS_HOLD that holds a run before the `number`-th call of `call`, with
// `folder` as the place where run and test meet.
inline std::string held_at(std::string_view call, int number, std::string_view folder) {
  return setting(variable::hold,
                 std::string(call) + ":" + std::to_string(number) + ":" + std::string(folder));
}

// The shim's side. `text` up to the first `separator`, which `text` then starts after (empty
// when there is none).
inline std::string_view next_part(std::string_view& text, char separator) {
  const std::size_t at = text.find(separator);
  const std::string_view part = text.substr(0, at);
  text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  return part;
}

// `text` as a decimal number; false when it is none.
template <class Number>
bool number_in(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Writes `line` into `text`, its line end after it; the length written, 0 when it doesn't fit.
inline std::size_t write_call_line(const CallLine& line, std::span<char> text) {
  const int length = std::snprintf(
      text.data(), text.size(), "%.*s %.*s %lld %lld\n", static_cast<int>(line.what.size()),
      line.what.data(), static_cast<int>(line.file.size()), line.file.data(),
      static_cast<long long>(line.offset), static_cast<long long>(line.size));
  return length > 0 && static_cast<std::size_t>(length) < text.size()
             ? static_cast<std::size_t>(length)
             : 0;
}

// Reads one line of BLOCKTOOLS_CALLS, without its line end; false for text that is none.
inline bool read_call_line(std::string_view text, CallLine& line) {
  line.what = next_part(text, ' ');
  line.file = next_part(text, ' ');
  const std::string_view offset = next_part(text, ' ');
  return !line.what.empty() && !line.file.empty() && number_in(offset, line.offset) &&
         number_in(text, line.size);
}

// Reads one point of BLOCKTOOLS_FAULTS; false for text that is none.
inline bool read_point(std::string_view entry, Point& point) {
  std::string_view where = next_part(entry, ':');
  point.name = next_part(where, '@');
  point.file = where;
  std::string_view calls_of = next_part(entry, ':');
  const std::string_view first = next_part(calls_of, '-');
  point.last = 0;
  return !point.name.empty() && number_in(first, point.call) &&
         (calls_of.empty() || number_in(calls_of, point.last)) && number_in(entry, point.error);
}

// One hold of BLOCKTOOLS_HOLD.
struct Hold {
  std::string_view call;
  long number = 0;
  std::string_view folder;
};

// Reads BLOCKTOOLS_HOLD's entry; false for text that is none.
inline bool read_hold(std::string_view entry, Hold& hold) {
  hold.call = next_part(entry, ':');
  const std::string_view number = next_part(entry, ':');
  hold.folder = entry;
  return !hold.call.empty() && number_in(number, hold.number) && !hold.folder.empty();
}

// A range of a file's bytes.
struct Range {
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// The entry of BLOCKTOOLS_CACHED that has mincore tell `ranges` are in the cache.
inline std::string cached_ranges(const std::vector<Range>& ranges) {
  std::string list;
  for (const Range& range : ranges) {
    list +=
        (list.empty() ? "" : ",") + std::to_string(range.offset) + ":" + std::to_string(range.size);
  }
  return setting(variable::cached, list);
}

// Reads the next range of BLOCKTOOLS_CACHED's value from `ranges`; false at its end.
inline bool read_range(std::string_view& ranges, Range& range) {
  std::string_view entry = next_part(ranges, ',');
  const std::string_view offset = next_part(entry, ':');
  return number_in(offset, range.offset) && number_in(entry, range.size);
}

}  // namespace fault_protocol
