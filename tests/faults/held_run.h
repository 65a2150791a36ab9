// A run of a tool started held at one of its calls, for a test that changes a file while
// the run waits there and then lets it go on.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "hold.h"
#include "run_tool.h"
#include "scratch.h"

namespace fault_tests {

class HeldRun : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
    SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
    std::filesystem::create_directory(path("hold"));
  }

  // Starts `program`, held before the `number`-th call of `call` (as the shim names it).
  std::future<testing_support::Outcome> start_held(
      const std::string& program, const std::vector<std::string>& arguments,
      const std::string& call, int number, const std::vector<std::string>& environment = {}) const {
    return start_held(program, in_folder(arguments), call, number, environment);
  }
  std::future<testing_support::Outcome> start_held(
      const std::string& program, testing_support::Invocation invocation, const std::string& call,
      int number, const std::vector<std::string>& environment = {}) const {
    invocation.environment = {FAULT_PRELOAD, testing_support::hold_at(call, number, path("hold"))};
    invocation.environment.insert(invocation.environment.end(), environment.begin(),
                                  environment.end());
    return std::async(std::launch::async,
                      [program, invocation] { return testing_support::run(program, invocation); });
  }

  // Waits until the run started by start_held is held; false if it ended without getting
  // there.
  bool held(std::future<testing_support::Outcome>& run) const {
    return testing_support::wait_until_held(path("hold"), [&run] {
      return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  }

  void let_go() const { testing_support::let_go(path("hold")); }
};

}  // namespace fault_tests
