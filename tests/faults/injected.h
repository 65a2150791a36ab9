// A run of a tool with a call failed by the fault shim, for a test of what the run reports
// and what becomes of its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "protocol.h"
#include "run_tool.h"
#include "scratch.h"
#include "sparse.h"

namespace fault_tests {

struct Fault {
  std::string point;
  int call;
  int error;
  std::uint64_t offset;
  std::string line;  // what the run shows after its progress line, or instead of it
  std::size_t copy_limit = 0;
  bool sparse = false;  // the source holds holes
  // corvain's destination keeps its old bytes: the run failed before the block's first
  // bytes were read, or while emptying it.
  bool destination_kept = false;
  std::string file = "";  // the file whose calls alone count, by its name; empty: any file
  int last = 0;           // the last call that fails, from `call` on; 0: `call` alone
};

// The fault as the shim takes it.
inline fault_protocol::Point point_of(const Fault& f) {
  return {.name = f.point, .file = f.file, .call = f.call, .last = f.last, .error = f.error};
}

inline void PrintTo(const Fault& f, std::ostream* os) {
  *os << fault_protocol::named(point_of(f)) << " call " << f.call
      << (f.last > f.call ? " to " + std::to_string(f.last) : "") << " errno " << f.error << " at "
      << f.offset << (f.copy_limit > 0 ? " in short copies" : "")
      << (f.sparse ? " from a sparse source" : "");
}

class Injected : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
    SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
  }

  // Runs `program` with the fault `f`, which must have been met: a row whose call number no
  // longer reaches its call fails instead of passing untested.
  testing_support::Outcome run_failing(const std::string& program,
                                       const std::vector<std::string>& arguments, const Fault& f,
                                       const std::string& input = "") const {
    testing_support::Invocation invocation{
        .arguments = arguments, .input = input, .directory = path("")};
    invocation.environment = {
        FAULT_PRELOAD, fault_protocol::failing({point_of(f)}),
        fault_protocol::setting(fault_protocol::variable::fired, path("fired"))};
    if (f.copy_limit > 0) {
      invocation.environment.push_back(fault_protocol::setting(
          fault_protocol::variable::copy_limit, static_cast<std::int64_t>(f.copy_limit)));
    }
    std::filesystem::remove(path("fired"));
    testing_support::Outcome result = testing_support::run(program, invocation);
    const std::string named = fault_protocol::named(point_of(f));
    EXPECT_NE(read("fired").find(named + "\n"), std::string::npos)
        << named << " call " << f.call << " never failed";
    return result;
  }

  // Writes the source: `size` bytes of data, or with `data` and holes around it; gives its
  // bytes.
  std::string write_source(std::size_t size, bool sparse,
                           const std::vector<testing_support::Extent>& data) const {
    if (!sparse) {
      std::string bytes = testing_support::pattern(size, 21);
      write("source", bytes);
      return bytes;
    }
    testing_support::write_sparse(path("source"), size, data);
    return testing_support::sparse_bytes(size, data);
  }
};

}  // namespace fault_tests
