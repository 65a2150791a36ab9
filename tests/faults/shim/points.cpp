// The points of BLOCKTOOLS_FAULTS: each fails on the calls it names, counted apart, of any
// file or of one file alone. libfiu's points are enabled with this file's callback, which
// libfiu asks at each of their calls; the shim's own are asked by its wrappers.
#include <fiu-control.h>
#include <fiu.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

struct Entry {
  fault_protocol::Point point;
  long seen = 0;
  // The point's name as libfiu takes it, ending with a NUL byte.
  std::array<char, 128> name;
};

std::array<char, 4096> faults_text{};
std::array<Entry, 16> entries{};
std::size_t entry_count = 0;
std::array<char, 4096> fired_file{};

// The file of the call that libfiu's wrapper checks its point for.
Subject current_subject{};

// libfiu hands the failure information over as a pointer; its wrappers read errno from it.
void* as_information(int error) {
  return reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<std::intptr_t>(error));
}

// Whether the entry is for calls on the file of `on`.
bool on_its_file(const Entry& entry, Subject on) {
  if (entry.point.file.empty()) {
    return true;
  }
  std::array<char, 4096> name{};
  return last_part_of_name(on, name) == entry.point.file;
}

// The entry of `point` that fails this call on `on`, counting it; nothing when none does.
const Entry* failing_entry(std::string_view point, Subject on) {
  const Entry* failing = nullptr;
  for (std::size_t i = 0; i < entry_count; ++i) {
    Entry& entry = entries.at(i);
    if (entry.point.name != point || !on_its_file(entry, on)) {
      continue;
    }
    ++entry.seen;
    const long last = std::max(entry.point.call, entry.point.last);
    if (entry.point.call == 0 || (entry.seen >= entry.point.call && entry.seen <= last)) {
      failing = failing == nullptr ? &entry : failing;
    }
  }
  if (failing != nullptr && fired_file[0] != '\0') {
    const std::string_view name = failing->point.name;
    const std::string_view file = failing->point.file;
    std::array<char, 512> line{};
    const int length = std::snprintf(
        line.data(), line.size(), "%.*s%s%.*s\n", static_cast<int>(name.size()), name.data(),
        file.empty() ? "" : "@", static_cast<int>(file.size()), file.data());
    if (length > 0 && static_cast<std::size_t>(length) < line.size()) {
      append_line(fired_file.data(),
                  std::string_view(line.data(), static_cast<std::size_t>(length)));
    }
  }
  return failing;
}

int on_call(const char* name, int* /*failnum*/, void** failinfo, unsigned int* /*flags*/) {
  const Entry* failing = failing_entry(name, current_subject);
  if (failing == nullptr) {
    return 0;
  }
  *failinfo = as_information(failing->point.error);
  return 1;
}

}  // namespace

void set_up_points() {
  copy_setting(fault_protocol::variable::fired, fired_file);
  if (!copy_setting(fault_protocol::variable::faults, faults_text)) {
    return;
  }
  std::string_view rest(faults_text.data());
  while (!rest.empty() && entry_count < entries.size()) {
    Entry& entry = entries.at(entry_count);
    if (!fault_protocol::read_point(fault_protocol::next_part(rest, ','), entry.point) ||
        entry.point.name.size() >= entry.name.size()) {
      continue;
    }
    ++entry_count;
    std::memcpy(entry.name.data(), entry.point.name.data(), entry.point.name.size());
    entry.point.name = std::string_view(entry.name.data(), entry.point.name.size());
    fiu_enable_external(entry.name.data(), 1, as_information(entry.point.error), 0, on_call);
  }
}

bool fails(const char* point, Subject on) {
  const Entry* failing = failing_entry(point, on);
  if (failing == nullptr) {
    return false;
  }
  errno = failing->point.error;
  return true;
}

CallOn::CallOn(Subject on) : before_(current_subject) { current_subject = on; }

CallOn::~CallOn() { current_subject = before_; }

}  // namespace fault_shim
