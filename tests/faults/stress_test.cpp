// Seeded runs of both tools between regular files, plain and sparse, while another process
// changes the source (cuts it, lengthens it, writes into it, punches holes) or a second run
// works on the same target. Every run must end with status 0 or 1 and its own lines,
// nothing on standard error, and change nothing but its block, whose bytes each come from
// the source as it was at some moment of the run. BLOCKTOOLS_STRESS_SEED picks the seed.
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <utility>

#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "lines.h"
#include "protocol.h"
#include "scratch.h"
#include "sizes.h"

namespace {

using testing_support::lines::cannot_position;
using testing_support::lines::extracting;
using testing_support::lines::extraction_done;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;

using testing_support::Outcome;

using testing_support::kib;
using testing_support::mib;

const std::vector<std::string> fault_lines = {testing_support::lines::read_error,
                                              testing_support::lines::write_error};

// Cases per file system: fewer where every run goes through an emulator, which makes each
// about ten times as long.
constexpr int cases = testing_support::emulated_tools ? 10 : 40;

std::uint64_t seed() {
  const char* chosen = std::getenv("BLOCKTOOLS_STRESS_SEED");
  return chosen != nullptr ? std::strtoull(chosen, nullptr, 10) : 20261223;
}

// A number below `n` for sizes and offsets held in memory.
std::size_t below(std::mt19937_64& random, std::size_t n) {
  return static_cast<std::size_t>(random() % n);
}

// What the source held at each offset during a run: its first byte there, a byte that a
// write put there, or a zero where it had a hole or no byte by then (it had been cut short
// there). Never a byte past the longest it was.
class SourceHistory {
 public:
  explicit SourceHistory(std::string first)
      : first_(std::move(first)), length_(first_.size()), longest_(length_) {}

  void set_length(std::uint64_t length) {
    // A read that the cut overtakes may give the bytes cut off as zeros: the kernel drops
    // their blocks while it reads.
    if (length < length_) {
      zeros_.emplace_back(length, length_);
    }
    lengthen(length);
    length_ = length;
  }
  void wrote(std::uint64_t offset, std::string bytes) {
    lengthen(offset);
    length_ = std::max<std::uint64_t>(length_, offset + bytes.size());
    longest_ = std::max(longest_, length_);
    writes_.push_back({offset, std::move(bytes)});
  }
  void punched(std::uint64_t offset, std::uint64_t size) {
    if (offset < length_) {
      zeros_.emplace_back(offset, std::min(length_, offset + size));
    }
  }

  bool held(std::uint64_t offset, char byte) const {
    if (offset < first_.size() && first_[testing_support::in_memory(offset)] == byte) {
      return true;
    }
    const auto covers = [offset](std::uint64_t start, std::uint64_t end) {
      return offset >= start && offset < end;
    };
    if (byte == '\0' && std::any_of(zeros_.begin(), zeros_.end(), [&](const auto& zeros) {
          return covers(zeros.first, zeros.second);
        })) {
      return true;
    }
    return std::any_of(writes_.begin(), writes_.end(), [&](const testing_support::Extent& w) {
      return covers(w.offset, w.offset + w.bytes.size()) &&
             w.bytes[testing_support::in_memory(offset - w.offset)] == byte;
    });
  }
  std::uint64_t longest() const { return longest_; }

 private:
  // Lengthened to `length`, the source reads as zeros past its former end.
  void lengthen(std::uint64_t length) {
    if (length > length_) {
      zeros_.emplace_back(length_, length);
      longest_ = std::max(longest_, length);
    }
  }

  std::string first_;
  std::uint64_t length_;
  std::uint64_t longest_;
  std::vector<testing_support::Extent> writes_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> zeros_;
};

class Stress : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
  }

  // The folders the cases run in: the scratch folder's file system, and XFS where one can
  // be mounted here.
  std::vector<std::string> folders() {
    std::vector<std::string> found{path("")};
    if (testing_support::mount_xfs(path("xfs.img"), path("xfs"), 300 * mib)) {
      mounted_ = path("xfs");
      found.push_back(mounted_ + "/");
    }
    return found;
  }
  void TearDown() override {
    if (!mounted_.empty()) {
      ::umount(mounted_.c_str());
    }
  }

  // Runs a tool slowed at each read and write, so that the changes land inside the copy. A
  // static tool can't be slowed (nothing is preloaded into it): it runs at its own speed, and
  // the changes land where they land.
  static Outcome run_slowed(const std::string& program, const std::vector<std::string>& arguments,
                            std::mt19937_64& random) {
    testing_support::Invocation invocation;
    invocation.arguments = arguments;
    const auto delay = random() % 400;
    const bool limited = random() % 2 != 0;
    if (!testing_support::static_tools) {
      invocation.environment = {
          FAULT_PRELOAD,
          fault_protocol::setting(fault_protocol::variable::delay_us,
                                  static_cast<std::int64_t>(delay)),
          fault_protocol::setting(fault_protocol::variable::copy_limit,
                                  static_cast<std::int64_t>(limited ? 64 * kib : 0))};
    }
    return testing_support::run(program, invocation);
  }

  // Writes a source of `size` bytes, plain or sparse; gives its bytes.
  static std::string make_source(const std::string& name, std::size_t size, bool sparse,
                                 std::mt19937_64& random) {
    std::vector<testing_support::Extent> extents;
    if (!sparse) {
      extents.push_back({0, testing_support::pattern(size, static_cast<std::uint32_t>(random()))});
    } else {
      for (std::size_t at = below(random, 256 * kib); at < size;
           at += 128 * kib + below(random, mib)) {
        const std::size_t length =
            std::min<std::size_t>(size - at, 4 * kib + below(random, 300 * kib));
        extents.push_back(
            {at, testing_support::pattern(length, static_cast<std::uint32_t>(random()))});
      }
    }
    testing_support::write_sparse(name, size, extents);
    return testing_support::sparse_bytes(size, extents);
  }

 private:
  std::string mounted_;
};

// Changes the file `name` at random until `stop`, and records what it held.
void change_until(const std::string& name, std::atomic<bool>& stop, std::uint64_t size,
                  std::mt19937_64 random, SourceHistory& history) {
  const bytecopy::UniqueHandle file(::open(name.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(file.is_open());
  const int fd = file.get();
  while (!stop) {
    const std::uint64_t offset = random() % (size + size / 2 + 1);
    switch (random() % 4) {
      case 0:
        if (::ftruncate(fd, static_cast<off_t>(offset)) == 0) {
          history.set_length(offset);
        }
        break;
      case 1: {
        std::string bytes = testing_support::pattern(1 + below(random, 200 * kib),
                                                     static_cast<std::uint32_t>(random()));
        if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
            static_cast<ssize_t>(bytes.size())) {
          history.wrote(offset, std::move(bytes));
        } else {
          ADD_FAILURE() << "the test's own write failed";
        }
        break;
      }
      case 2: {
        const std::uint64_t length = 1 + random() % (300 * kib);
        if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(length)) == 0) {
          history.punched(offset, length);
        }
        break;
      }
      default:
        break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
  }
}

// How a run ended that must end with `progress` and then its completion line, or one
// fault line: whether it completed.
bool ended_well(const Outcome& result, const std::string& progress, const std::string& done) {
  EXPECT_EQ(result.err, "");
  if (result.status == 0) {
    EXPECT_TRUE(result.out == progress + done ||
                (done == extraction_done && result.out == progress))
        << result.out;
    return result.out == progress + done;
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::any_of(fault_lines.begin(), fault_lines.end(), [&](const std::string& line) {
    return result.out == progress + line;
  })) << result.out;
  return false;
}

TEST_F(Stress, SourceChangedDuringTheRun) {
  std::mt19937_64 random(seed());
  for (const std::string& folder : folders()) {
    for (int i = 0; i < cases; ++i) {
      SCOPED_TRACE("seed " + std::to_string(seed()) + " in " + folder + ", case " +
                   std::to_string(i));
      const std::size_t size = 64 * kib + below(random, 3 * mib);
      const std::string source_name = folder + "source";
      const std::string source = make_source(source_name, size, random() % 2 == 0, random);
      SourceHistory history(source);
      std::atomic<bool> stop{false};
      const bool extraction = random() % 2 == 0;
      const std::size_t offset = below(random, size / 2);
      const std::size_t count = below(random, size + mib);
      const std::string target = testing_support::pattern(below(random, 2 * mib), 61);
      const std::string target_name = folder + "target";
      std::filesystem::remove(target_name);
      if (!extraction || random() % 2 == 0) {
        testing_support::write_sparse(target_name, target.size(), {{0, target}});
      }
      std::thread changer(change_until, source_name, std::ref(stop), size,
                          std::mt19937_64(random()), std::ref(history));
      const Outcome result =
          extraction ? run_slowed(testing_support::corvain,
                                  {source_name, target_name, std::to_string(offset),
                                   std::to_string(count)},
                                  random)
                     : run_slowed(testing_support::tamsel,
                                  {target_name, source_name, std::to_string(offset)}, random);
      stop = true;
      changer.join();
      const bool completed = ended_well(result, extraction ? extracting : inserting,
                                        extraction ? extraction_done : insertion_done);
      const std::string after = read(target_name.substr(path("").size()));
      if (extraction) {
        // The block: bytes the source held, from the offset on, none past its longest end.
        ASSERT_LE(after.size(), count);
        EXPECT_LE(offset + after.size(), std::max<std::uint64_t>(history.longest(), offset));
        if (completed) {
          EXPECT_EQ(after.size(), count);
        } else if (result.status == 0) {
          EXPECT_LT(after.size(), count) << "the source ended first";
        }
        for (std::size_t at = 0; at < after.size(); ++at) {
          ASSERT_TRUE(history.held(offset + at, after[at])) << "block byte " << at;
        }
        continue;
      }
      // The target: its own bytes outside the block, and in the block up to where the
      // copy ended, the source's; past that, its own bytes again.
      ASSERT_GE(after.size(), target.size());
      ASSERT_LE(after.size(), std::max<std::uint64_t>(target.size(), offset + history.longest()));
      // Before the block, a target shorter than the offset reads on as zeros.
      std::string before = target.substr(0, offset);
      before.resize(std::min<std::size_t>(offset, after.size()), '\0');
      EXPECT_EQ(testing_support::difference(after.substr(0, before.size()), before), "");
      bool copied = true;
      for (std::size_t at = offset; at < after.size(); ++at) {
        copied = copied && history.held(at - offset, after[at]);
        if (!copied) {
          ASSERT_LT(at, target.size()) << "past the block's end, the target grew";
          ASSERT_EQ(after[at], target[at]) << "target byte " << at;
        }
      }
    }
  }
}

// Two runs at once on one target: two insertions, each of its own block, or a run that
// fails on a name it has just created while another writes into that file.
TEST_F(Stress, TwoRunsOnOneTarget) {
  std::mt19937_64 random(seed() + 1);
  for (const std::string& folder : folders()) {
    for (int i = 0; i < cases; ++i) {
      SCOPED_TRACE("seed " + std::to_string(seed() + 1) + " in " + folder + ", case " +
                   std::to_string(i));
      const std::string first =
          make_source(folder + "first", 1 + below(random, 2 * mib), random() % 2 == 0, random);
      const std::string second =
          make_source(folder + "second", 1 + below(random, 2 * mib), random() % 2 == 0, random);
      const std::string target_name = folder + "target";
      std::filesystem::remove(target_name);
      if (random() % 3 == 0) {
        // The first fails at an offset no file has, after it made the target.
        std::mt19937_64 its(random());
        auto failing = std::async(std::launch::async, [&] {
          return run_slowed(testing_support::tamsel,
                            {target_name, folder + "first", "9223372036854775808"}, its);
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        // The other writer is an insertion, or a program that opens the name once, as a shell
        // does, and never looks again at what it opened.
        const bool plain = random() % 2 == 0;
        std::mt19937_64 own(random());
        const Outcome written =
            plain ? testing_support::run("/bin/sh", {.arguments = {"-c", "cat \"$0\" >> \"$1\"",
                                                                   folder + "second", target_name},
                                                     .directory = path("")})
                  : run_slowed(testing_support::tamsel, {target_name, folder + "second", "0"}, own);
        const Outcome failed = failing.get();
        EXPECT_EQ(failed.out, cannot_position);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, "");
        if (plain) {
          EXPECT_EQ(written.status, 0);
          EXPECT_EQ(written.err, "");
        } else {
          EXPECT_TRUE(ended_well(written, inserting, insertion_done)) << written.out;
        }
        // No byte of the other writer's is lost.
        EXPECT_EQ(testing_support::difference(read(target_name.substr(path("").size())), second),
                  "");
        continue;
      }
      const std::string target = testing_support::pattern(below(random, 3 * mib), 62);
      testing_support::write_sparse(target_name, target.size(), {{0, target}});
      const std::size_t first_at = below(random, 3 * mib);
      const std::size_t second_at = below(random, 3 * mib);
      std::mt19937_64 own(random());
      auto one = std::async(std::launch::async, [&] {
        return run_slowed(testing_support::tamsel,
                          {target_name, folder + "first", std::to_string(first_at)}, own);
      });
      const Outcome other =
          run_slowed(testing_support::tamsel,
                     {target_name, folder + "second", std::to_string(second_at)}, random);
      const Outcome first_run = one.get();
      EXPECT_TRUE(ended_well(first_run, inserting, insertion_done)) << first_run.out;
      EXPECT_TRUE(ended_well(other, inserting, insertion_done)) << other.out;
      const std::string after = read(target_name.substr(path("").size()));
      ASSERT_EQ(after.size(),
                std::max({target.size(), first_at + first.size(), second_at + second.size()}));
      for (std::size_t at = 0; at < after.size(); ++at) {
        const bool in_first = at >= first_at && at < first_at + first.size();
        const bool in_second = at >= second_at && at < second_at + second.size();
        const char own_byte = at < target.size() ? target[at] : '\0';
        const bool right = (in_first && after[at] == first[at - first_at]) ||
                           (in_second && after[at] == second[at - second_at]) ||
                           (!in_first && !in_second && after[at] == own_byte);
        ASSERT_TRUE(right) << "target byte " << at << " is " << int(after[at])
                           << "; first's block at " << first_at << " (" << first.size() << " bytes"
                           << (in_first ? ", " + std::to_string(int(first[at - first_at])) : "")
                           << "), second's at " << second_at << " (" << second.size() << " bytes"
                           << (in_second ? ", " + std::to_string(int(second[at - second_at])) : "")
                           << "), the target's " << target.size() << " bytes (" << int(own_byte)
                           << ")";
      }
    }
  }
}

}  // namespace
