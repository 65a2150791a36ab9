// A run held at one of its calls by the fault shim (BLOCKTOOLS_HOLD), for a test that acts
// while the run waits there: the shim makes `folder`/held when the run gets there, and lets
// it go on once `folder`/go exists.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace testing_support {

// The environment entry that holds a run before the `number`-th call of `call` (as the
// shim names it), with `folder` as the place where run and test meet.
std::string hold_at(const std::string& call, int number, const std::string& folder);

// Whether the run has got to the call it is held at.
bool is_held(const std::string& folder);

// Lets the held run go on.
void let_go(const std::string& folder);

// Waits until the run is held, or until `ended` says that it ended without getting there;
// whether it is held. `ended` is asked between looks, so it can reap the run.
template <class Ended>
bool wait_until_held(const std::string& folder, Ended ended) {
  while (!is_held(folder)) {
    if (ended()) {
      return is_held(folder);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How a run held at a call ended once killed there: whether it got there (a run that ended
// before is not killed), and its wait status.
struct Killed {
  bool was_held = false;
  int status = 0;
};
// Waits until the run `pid` is held at its call in `folder`, kills it there and reaps it.
Killed kill_when_held(int pid, const std::string& folder);

}  // namespace testing_support
