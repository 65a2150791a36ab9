// The fault shim, preloaded beside libfiu's POSIX wrappers while a tool runs under test
// (tests/faults/protocol.h says what a test can ask of it). wrappers.cpp holds the C
// library's functions that it wraps; each passes its call on, through the jobs below, one a
// file. Everything here is plain data: the shim starts before any dynamic initialisation of
// the tool's, and its jobs take no memory once the tool runs, which may be starved of it.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fault_shim {

// The file that a call is on: the descriptor it is made on, or the name it opens.
struct Subject {
  int fd = -1;
  const char* name = nullptr;
};

// Each job takes what the environment asks of it (start.cpp calls them in order, libfiu's
// own start first).
void set_up_points();
void set_up_hold();
void set_up_delay();
void set_up_copy_limit();
void set_up_starvation();
void set_up_system_files();
void set_up_call_log();
void set_up_cache();

// points.cpp: the points of BLOCKTOOLS_FAULTS. Whether the shim's own `point` fails now, for
// a call on `on`; errno is then set to its error.
bool fails(const char* point, Subject on);
// While it lives, libfiu's points that its wrappers check count as calls on `on`: the
// wrapper that makes this call is the next one, reached from this shim's.
class CallOn {
 public:
  explicit CallOn(Subject on);
  ~CallOn();
  CallOn(const CallOn&) = delete;
  CallOn& operator=(const CallOn&) = delete;
  CallOn(CallOn&&) = delete;
  CallOn& operator=(CallOn&&) = delete;

 private:
  Subject before_;
};

// holds.cpp: waits at the call of BLOCKTOOLS_HOLD until the test lets it go.
void hold_at(std::string_view call);

// delay.cpp: sleeps BLOCKTOOLS_DELAY_US before a read, write or kernel copy.
void pause_for_test();

// copy_limit.cpp: `size` bounded by BLOCKTOOLS_COPY_LIMIT.
std::size_t limited_copy(std::size_t size);

// starvation.cpp: after the call named by BLOCKTOOLS_STARVE_AFTER, no more memory is to be
// had.
void starve_after(std::string_view call);

// system_files.cpp: the name under which `name` is opened: under BLOCKTOOLS_SYSTEM_FILES,
// written into `moved`, when it is one of the system's files that tell a process's memory.
const char* system_file(const char* name, std::array<char, 8192>& moved);

// call_log.cpp: adds a line for a call to BLOCKTOOLS_CALLS' file.
void record_call(std::string_view what, int fd, std::int64_t offset, std::int64_t size);

// cache.cpp: a mapping of the file open in `fd` made at `start`, from its `offset` on; a read
// of `size` bytes of it from `offset` on; and, where BLOCKTOOLS_CACHED says, which of the pages
// of the last mapping from `start` on, `size` bytes, are in the cache, as mincore tells it:
// false where the real mincore is to tell.
void mapped(const void* start, std::int64_t offset, int fd);
void read_from(int fd, std::int64_t offset, std::int64_t size);
bool tells_cache(const void* start, std::size_t size, unsigned char* in_cache);

// kernel_calls.cpp: what the shim does by the kernel's own calls, which libfiu's wrappers
// would count as the tool's. Appends `line` to the file named `file`, if one is named.
void append_line(const char* file, std::string_view line);
// The last part of the name of the file that `on` is on, written into `name`.
std::string_view last_part_of_name(Subject on, std::array<char, 4096>& name);
// The value of the environment's `variable` copied into `value`, which ends with a NUL byte;
// false when it is not set, or doesn't fit.
template <std::size_t size>
bool copy_setting(std::string_view variable, std::array<char, size>& value) {
  const char* set = std::getenv(variable.data());
  if (set == nullptr || std::strlen(set) >= size) {
    return false;
  }
  std::memcpy(value.data(), set, std::strlen(set) + 1);
  return true;
}

// The C library's name for a function that takes a file offset or status. On a 32-bit system
// built with 64-bit offsets (_FILE_OFFSET_BITS=64, which makes off_t wider than long) the
// tools call, and the wrappers define, the functions with the 64 suffix.
inline const char* offset_function(const char* plain, const char* wide) {
  return sizeof(off_t) > sizeof(long) ? wide : plain;
}

}  // namespace fault_shim
