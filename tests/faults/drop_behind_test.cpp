// A block larger than half the memory a run may take gives its cache back behind the copy, a
// window at a time, each window once it is on the disk; a smaller one keeps it. The shim
// shows the run the memory each case needs (BLOCKTOOLS_SYSTEM_FILES) and records its calls
// (BLOCKTOOLS_CALLS), so that blocks of a few windows show it. The bytes, the holes and
// what a failed or killed run leaves are those of any copy.
#include "bytecopy/drop_behind.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "disk.h"
#include "hold.h"
#include "lines.h"
#include "protocol.h"
#include "scratch.h"
#include "sizes.h"

namespace {

using testing_support::Outcome;

using testing_support::mib;
// A size or offset of these tests, all far below 4 GiB, as a 32-bit system's std::size_t.
constexpr std::size_t in_memory(std::uint64_t bytes) { return static_cast<std::size_t>(bytes); }
constexpr std::uint64_t window = bytecopy::DropBehind::window;
// The windows on their way to the disk, whose cache is kept while the copy goes on.
constexpr std::uint64_t on_the_way = bytecopy::DropBehind::on_the_way;
// A block that gives the cache of some windows back, and where it ends then.
constexpr std::uint64_t dropping = (on_the_way + 3) * window;
// The first sync_file_range that waits for a window.
constexpr int first_wait = static_cast<int>(on_the_way) + 2;
// The last sync_file_range of a block of `dropping` bytes less a few, which sends its last
// window to the disk: after one for each whole window the copy passed, and one that waits
// for each of those but the last `on_the_way`.
constexpr int whole_windows = static_cast<int>(dropping / window) - 1;
constexpr int last_write_out = whole_windows + (whole_windows - static_cast<int>(on_the_way)) + 1;

// The system's files as the shim shows them: name under the root, and text.
using SystemFiles = std::map<std::string, std::string>;

// A memory cgroup of version 1 that allows `limit` bytes and uses `usage`, on a machine
// with `available` bytes available.
SystemFiles version_1(const std::string& limit, std::uint64_t usage, std::uint64_t available) {
  return {{"proc/self/cgroup", "5:devices:/\n4:memory:/runs/this\n0::/\n"},
          {"sys/fs/cgroup/memory/runs/this/memory.limit_in_bytes", limit + "\n"},
          {"sys/fs/cgroup/memory/runs/this/memory.usage_in_bytes", std::to_string(usage) + "\n"},
          {"proc/meminfo",
           "MemTotal:       16384000 kB\nMemFree:          100000 kB\n"
           "MemAvailable:   " +
               std::to_string(available / 1024) + " kB\nBuffers: 1 kB\n"}};
}

// A cgroup of version 2, its memory.max `limit`.
SystemFiles version_2(const std::string& limit, std::uint64_t current, std::uint64_t available) {
  return {{"proc/self/cgroup", "0::/user.slice/run\n"},
          {"sys/fs/cgroup/user.slice/run/memory.max", limit + "\n"},
          {"sys/fs/cgroup/user.slice/run/memory.current", std::to_string(current) + "\n"},
          {"proc/meminfo",
           "MemTotal: 16384000 kB\nMemAvailable: " + std::to_string(available / 1024) + " kB\n"}};
}

const std::uint64_t plenty = std::uint64_t{64} << 30U;

// One recorded call: "write-out", "wait-out" or "drop", the file's name, offset and size.
struct Call {
  std::string what;
  std::string file;
  std::uint64_t offset;
  std::uint64_t size;
  friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& c, std::ostream* os) {
  *os << c.what << " " << c.file << " " << c.offset << " " << c.size;
}

class DropBehind : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
    SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
    SKIP_FOR_PORTABLE_TOOLS("the cache is given back with calls beyond POSIX");
  }

  // Shows the runs `files` as the system's.
  void show(const SystemFiles& files) const {
    std::filesystem::remove_all(path("system"));
    for (const auto& [name, text] : files) {
      const std::filesystem::path file = path("system/" + name);
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << text;
    }
  }

  testing_support::Invocation invocation(const std::vector<std::string>& arguments,
                                         std::vector<std::string> environment = {}) const {
    testing_support::Invocation run = in_folder(arguments);
    // By default, none of the source's pages are in the cache as the run starts. Each entry is
    // given once: which of two a program reads is not the same everywhere (qemu-user sets them
    // in order, so that the last wins).
    const std::string nothing_cached = fault_protocol::cached_ranges({});
    const std::string cached_name = nothing_cached.substr(0, nothing_cached.find('=') + 1);
    const bool cached_given = std::any_of(
        environment.begin(), environment.end(),
        [&cached_name](const std::string& entry) { return entry.starts_with(cached_name); });
    run.environment = std::move(environment);
    run.environment.insert(
        run.environment.end(),
        {FAULT_PRELOAD,
         fault_protocol::setting(fault_protocol::variable::system_files, path("system")),
         fault_protocol::setting(fault_protocol::variable::calls, path("calls")),
         fault_protocol::setting(fault_protocol::variable::fired, path("fired"))});
    if (!cached_given) {
      run.environment.push_back(nothing_cached);
    }
    std::filesystem::remove(path("calls"));
    std::filesystem::remove(path("fired"));
    return run;
  }

  Outcome run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   std::vector<std::string> environment = {}) const {
    return testing_support::run(program, invocation(arguments, std::move(environment)));
  }

  std::vector<Call> calls() const {
    std::vector<Call> recorded;
    std::istringstream lines(exists("calls") ? read("calls") : "");
    Call call;
    while (lines >> call.what >> call.file >> call.offset >> call.size) {
      recorded.push_back(call);
    }
    return recorded;
  }
};

// How much memory the run may take, told in each of the system's ways, and whether a block
// of `block` bytes gives its cache back then.
struct Memory {
  std::string view;
  SystemFiles files;
  std::uint64_t block;
  bool drops;
};

void PrintTo(const Memory& m, std::ostream* os) { *os << m.view; }

class MemoryOfARun : public DropBehind, public ::testing::WithParamInterface<Memory> {};

TEST_P(MemoryOfARun, DropsOnlyABlockOfHalfOfItOrMore) {
  const Memory& m = GetParam();
  show(m.files);
  const std::string source = testing_support::pattern(in_memory(m.block + 3 * mib), 81);
  write("source", source);
  const Outcome result =
      run_tool(testing_support::corvain, {"source", "block", "4096", std::to_string(m.block)});
  EXPECT_EQ(result.out, testing_support::lines::extracted);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing_support::difference(read("block"), source.substr(4096, in_memory(m.block))),
            "");
  const std::vector<Call> made = calls();
  EXPECT_EQ(!made.empty(), m.drops);
  if (m.drops && !made.empty()) {
    EXPECT_EQ(made.back(), (Call{"drop", "source", 4096, m.block}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, MemoryOfARun,
    ::testing::Values(
        Memory{"version 1, 32 MiB free: a block of 16 MiB drops",
               version_1(std::to_string(32 * mib), 0, plenty), 16 * mib, true},
        Memory{"version 1, 32 MiB free: one just short of 16 MiB keeps",
               version_1(std::to_string(32 * mib), 0, plenty), 16 * mib - 1, false},
        Memory{"version 1, what the cgroup uses counts",
               version_1(std::to_string(32 * mib), 10 * mib, plenty), 12 * mib, true},
        Memory{"version 1 unlimited: the machine's available memory",
               version_1("9223372036854771712", 0, 20 * mib), 12 * mib, true},
        Memory{"version 1 unlimited on a large machine",
               version_1("9223372036854771712", 0, plenty), 12 * mib, false},
        Memory{"version 2, 24 MiB free", version_2(std::to_string(24 * mib), 0, plenty), 12 * mib,
               true},
        Memory{"version 2 without a limit", version_2("max", 0, plenty), 12 * mib, false},
        Memory{"version 2, the machine has less than the cgroup",
               version_2(std::to_string(plenty), 0, 20 * mib), 12 * mib, true},
        Memory{"nothing told", {}, 12 * mib, false},
        Memory{"a block of one window is never looked at", version_1("0", 0, 0), window, false}));

// A copy's way, and what it writes; the run is told that 16 MiB are free.
struct Way {
  std::string name;
  const std::string& program;
  std::uint64_t in;   // where the block starts in the source
  std::uint64_t out;  // and in the destination
  std::uint64_t size;
  bool sparse = false;
  // The source's bytes from its start that another program had read into the cache.
  std::uint64_t cached = 0;
  // How far past the furthest byte read the system reads the source ahead.
  std::uint64_t read_ahead = 0;
};

void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

class Dropped : public DropBehind, public ::testing::WithParamInterface<Way> {};

// Whether `ranges` (offset, size) together hold every byte from `offset` on for `size`.
bool covered(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges, std::uint64_t offset,
             std::uint64_t size) {
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t reached = offset;
  for (const auto& [start, length] : ranges) {
    if (start > reached) {
      break;
    }
    reached = std::max(reached, start + length);
  }
  return reached >= offset + size;
}

// Checks the calls a copy of the block made: the destination's windows, on multiples of the
// window in it, were each sent to the disk, then waited for, then dropped, in order, with no
// more than `on_the_way` windows sent and not dropped once the copy had gone a window further;
// all but the last ones on their way were dropped, and the rest sent. The source's pages were
// dropped as whole pages, none while the copy went on past those copied into the destination's
// bytes dropped so far, and by the end every page of its `data` in the block that `cached`
// does not say was in the cache before the run; none of those.
void expect_windows(const std::vector<Call>& made, const std::string& destination, std::uint64_t in,
                    std::uint64_t out, std::uint64_t size,
                    const std::vector<testing_support::Extent>& data, std::uint64_t cached = 0) {
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t end = out + size;
  std::uint64_t sent = out;     // the destination's bytes sent to the disk, to here
  std::uint64_t dropped = out;  // and given back
  std::uint64_t waited = out;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> source_dropped;
  for (const Call& c : made) {
    SCOPED_TRACE(::testing::PrintToString(c));
    if (c.what == "write-out") {
      EXPECT_EQ(c.file, destination);
      EXPECT_EQ(c.offset, sent);
      sent += c.size;
      EXPECT_TRUE(sent == end || sent % window == 0);
      EXPECT_LE(sent - dropped, (on_the_way + 2) * window);
    } else if (c.what == "wait-out") {
      EXPECT_EQ(c.file, destination);
      EXPECT_EQ(c.offset, waited);
      waited += c.size;
      EXPECT_LE(waited, sent);
      EXPECT_EQ(waited % window, 0U);
    } else if (c.file == destination) {
      ASSERT_EQ(c.what, "drop");
      // What is dropped was waited for first.
      EXPECT_EQ(c.offset, dropped);
      EXPECT_EQ(dropped + c.size, waited);
      dropped += c.size;
    } else {
      ASSERT_EQ(c.what, "drop");
      ASSERT_EQ(c.file, "source");
      EXPECT_EQ(c.offset % page, 0U);
      EXPECT_EQ(c.size % page, 0U);
      EXPECT_GE(c.offset, cached);
      // Until the last bytes are sent, only what the destination has on its disk.
      if (sent < end) {
        EXPECT_LE(c.offset + c.size, in + (dropped - out));
      }
      source_dropped.emplace_back(c.offset, c.size);
    }
  }
  EXPECT_EQ(sent, end);
  EXPECT_GE(dropped + (on_the_way + 1) * window, end);
  EXPECT_GT(dropped, out);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back().what, "drop");
  EXPECT_EQ(made.back().file, "source");
  for (const testing_support::Extent& extent : data) {
    const std::uint64_t first = std::max<std::uint64_t>({extent.offset, in, cached});
    const std::uint64_t last =
        std::min<std::uint64_t>(extent.offset + extent.bytes.size(), in + size);
    if (first < last) {
      EXPECT_TRUE(covered(source_dropped, first / page * page, last - first / page * page))
          << "the source's data from " << first << " to " << last << " not dropped";
    }
  }
}

TEST_P(Dropped, InWindowsEachOnTheDiskFirst) {
  const Way& w = GetParam();
  show(version_1(std::to_string(16 * mib), 0, plenty));
  // tamsel inserts all of the source.
  const bool extraction = &w.program == &testing_support::corvain;
  const std::uint64_t source_size = w.in + w.size + (extraction ? 12345 : 0);
  const std::vector<testing_support::Extent> data{
      {0, testing_support::pattern(mib + 5, 82)},
      {9 * mib + 4096, testing_support::pattern(3 * mib, 83)},
      {22 * mib, testing_support::pattern(in_memory(source_size - 22 * mib), 84)}};
  std::string source;
  if (w.sparse) {
    testing_support::write_sparse(path("source"), source_size, data);
    source = testing_support::sparse_bytes(source_size, data);
  } else {
    source = testing_support::pattern(in_memory(source_size), 85);
    write("source", source);
  }
  std::string expected;
  Outcome result;
  std::string destination;
  if (extraction) {
    destination = "block";
    expected = source.substr(in_memory(w.in), in_memory(w.size));
    result = run_tool(w.program, {"source", "block", std::to_string(w.in), std::to_string(w.size)},
                      {fault_protocol::cached_ranges({{0, static_cast<std::int64_t>(w.cached)}}),
                       fault_protocol::setting(fault_protocol::variable::read_ahead,
                                               static_cast<std::int64_t>(w.read_ahead))});
    EXPECT_EQ(result.out, testing_support::lines::extracted);
  } else {
    destination = "target";
    expected = testing_support::pattern(in_memory(w.out + w.size + 777), 86);
    write("target", expected);
    testing_support::place(expected, w.out, source);
    result = run_tool(w.program, {"target", "source", std::to_string(w.out)});
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing_support::difference(read(destination), expected), "");
  if (w.sparse && extraction) {
    // The holes stay holes.
    EXPECT_LE(testing_support::allocated(path(destination)),
              testing_support::data_space(data, w.in, w.size, w.out) +
                  testing_support::lengthening_space);
  }
  const std::vector<testing_support::Extent> all_data{{0, source}};
  expect_windows(calls(), destination, w.in, w.out, w.size, w.sparse ? data : all_data, w.cached);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Dropped,
    ::testing::Values(
        Way{"corvain at 0: the kernel's copy", testing_support::corvain, 0, 0, dropping + 5},
        Way{"corvain at 4097: the loop", testing_support::corvain, 4097, 0, dropping - 3 * mib},
        Way{"corvain of a source whose first 3 MiB another program had read",
            testing_support::corvain, 0, 0, dropping, false, 3 * mib},
        Way{"corvain at 0 of a source read ahead by two windows", testing_support::corvain, 0, 0,
            dropping, false, 0, 2 * window},
        Way{"corvain at 4097 of a source read ahead by two windows", testing_support::corvain, 4097,
            0, dropping - 3 * mib, false, 0, 2 * window},
        Way{"corvain of a sparse source", testing_support::corvain, 4096, 0, dropping - 4 * mib,
            true},
        Way{"tamsel at 10 into a file", testing_support::tamsel, 0, 10, dropping + 3},
        Way{"tamsel at 8 MiB of a sparse source", testing_support::tamsel, 0, window, dropping + 3,
            true}));

// A sparse block gives its cache back by the data it writes, not by its length: a block of
// many times the memory the run may take whose data is less than half of it keeps its cache,
// as any block that the memory holds, and one whose data is more gives it back.
TEST_F(DropBehind, SparseBlockIsJudgedByItsData) {
  show(version_1(std::to_string(16 * mib), 0, plenty));
  for (const std::uint64_t data : {6 * mib, 12 * mib}) {
    SCOPED_TRACE(std::to_string(data / mib) + " MiB of data");
    const std::vector<testing_support::Extent> extents{
        {3 * mib + 4096, testing_support::pattern(in_memory(data / 2), 90)},
        {40 * mib + 1000, testing_support::pattern(in_memory(data / 2), 91)}};
    constexpr std::uint64_t length = 64 * mib;
    testing_support::write_sparse(path("source"), length, extents);
    const Outcome result = run_tool(testing_support::corvain, {"source", "block", "0", "-1"});
    EXPECT_EQ(result.out, testing_support::lines::extracting);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        testing_support::difference(read("block"), testing_support::sparse_bytes(length, extents)),
        "");
    EXPECT_EQ(calls().empty(), data < 8 * mib);
  }
}

// What an extraction of a few windows does with the cache, whatever the order of its calls:
// each range of the destination given back was sent to the disk and waited for first; no
// more than `on_the_way` windows are on their way when one more is sent; all of the windows
// but the last ones on their way are given back, and all of the source's block by the end.
TEST_F(DropBehind, ExactCallsOfAnExtraction) {
  show(version_1(std::to_string(16 * mib), 0, plenty));
  const std::uint64_t count = (on_the_way + 2) * window + 5;
  const std::string source = testing_support::pattern(count + 3 * mib, 87);
  write("source", source);
  const Outcome result =
      run_tool(testing_support::corvain, {"source", "block", "0", std::to_string(count)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing_support::difference(read("block"), source.substr(0, count)), "");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sent;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> waited;
  std::uint64_t dropped = 0;  // the destination's bytes given back, from its start
  std::uint64_t sent_end = 0;
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::uint64_t source_dropped = 0;  // the source's pages given back, from its start
  const std::vector<Call> made = calls();
  for (const Call& c : made) {
    SCOPED_TRACE(::testing::PrintToString(c));
    if (c.file == "source") {
      // Whole pages, from where the last ended, or again from the window it ended in.
      EXPECT_EQ(c.what, "drop");
      EXPECT_EQ(c.offset % page, 0U);
      EXPECT_LE(c.offset, source_dropped);
      EXPECT_GE(c.offset + window, source_dropped);
      source_dropped = std::max(source_dropped, c.offset + c.size);
      continue;
    }
    ASSERT_EQ(c.file, "block");
    if (c.what == "write-out") {
      EXPECT_LE(c.offset, dropped + on_the_way * window) << "more windows on their way";
      sent.emplace_back(c.offset, c.size);
      sent_end = std::max(sent_end, c.offset + c.size);
    } else if (c.what == "wait-out") {
      EXPECT_TRUE(covered(sent, c.offset, c.size)) << "waited for before it was sent";
      waited.emplace_back(c.offset, c.size);
    } else {
      ASSERT_EQ(c.what, "drop");
      EXPECT_TRUE(covered(sent, c.offset, c.size)) << "given back before it was sent";
      EXPECT_TRUE(covered(waited, c.offset, c.size)) << "given back before it was on the disk";
      EXPECT_EQ(c.offset, dropped);
      dropped = c.offset + c.size;
    }
  }
  EXPECT_EQ(sent_end, count);
  // Two windows past the four on their way: those two are given back.
  constexpr std::size_t given_back = 2;
  EXPECT_EQ(dropped, given_back * window);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back().what, "drop");
  EXPECT_EQ(made.back().file, "source");
  EXPECT_EQ(source_dropped, (count + page - 1) / page * page);
}

// A failure of the writing out: one that says the disk did not take the bytes fails the run
// as a write does; one that says the system can't write ranges out leaves every page where it
// is, and the copy goes on.
struct WriteOutFault {
  int call;
  int error;
  bool fails;
  std::uint64_t offset = 4097;  // the loop's copy; on a block boundary, the kernel's
  // The last sync_file_range: the block is all written when it fails.
  bool last = false;
};

void PrintTo(const WriteOutFault& f, std::ostream* os) {
  *os << "sync_file_range " << f.call << " errno " << f.error << " at " << f.offset;
}

class WritingOutFails : public DropBehind, public ::testing::WithParamInterface<WriteOutFault> {};

TEST_P(WritingOutFails, FailsOnlyWhereTheDiskDidNotTakeTheBytes) {
  const WriteOutFault& f = GetParam();
  show(version_1(std::to_string(16 * mib), 0, plenty));
  const std::string source = testing_support::pattern(dropping, 88);
  write("source", source);
  const std::string expected = source.substr(in_memory(f.offset));
  const Outcome result =
      run_tool(testing_support::corvain,
               {"source", "block", std::to_string(f.offset), std::to_string(expected.size())},
               {fault_protocol::failing(
                   {{.name = "linux/io/sync_file_range", .call = f.call, .error = f.error}})});
  EXPECT_NE(read("fired").find("linux/io/sync_file_range"), std::string::npos);
  const std::string block = read("block");
  bool dropped_destination = false;
  for (const Call& c : calls()) {
    dropped_destination = dropped_destination || (c.what == "drop" && c.file == "block");
  }
  // Windows waited for before the last failed are given back, as they are on the disk.
  EXPECT_EQ(dropped_destination, f.last);
  if (f.fails) {
    EXPECT_EQ(result.out, testing_support::lines::extracting + testing_support::lines::write_error);
    EXPECT_EQ(result.status, 1);
    if (f.last) {
      EXPECT_EQ(testing_support::difference(block, expected), "");
    } else {
      EXPECT_LT(block.size(), expected.size());
      EXPECT_EQ(testing_support::difference(block, expected.substr(0, block.size())), "");
    }
  } else {
    EXPECT_EQ(result.out, testing_support::lines::extracted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testing_support::difference(block, expected), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WritingOutFails,
                         ::testing::Values(WriteOutFault{1, ENOSYS, false},
                                           WriteOutFault{1, EINVAL, false},
                                           WriteOutFault{first_wait, EIO, true},
                                           WriteOutFault{first_wait, EIO, true, 4096},
                                           WriteOutFault{last_write_out, EIO, true, 4097, true},
                                           WriteOutFault{2, ENOSPC, true}));

// A write that fails in the middle of a dropped copy: the run says so, and the destination
// holds the start of the block.
TEST_F(DropBehind, FailedWriteLeavesTheStartOfTheBlock) {
  show(version_1(std::to_string(16 * mib), 0, plenty));
  const std::string source = testing_support::pattern(dropping, 89);
  write("source", source);
  // The loop writes a buffer (1 MiB) at a time: this one comes after the first window was
  // given back.
  const std::uint64_t failing = (on_the_way + 1) * window / mib + 4;
  const Outcome result = run_tool(
      testing_support::corvain, {"source", "block", "1", "-1"},
      {fault_protocol::failing(
          {{.name = "posix/io/rw/pwrite", .call = static_cast<long>(failing), .error = EIO}})});
  EXPECT_NE(read("fired").find("posix/io/rw/pwrite"), std::string::npos);
  EXPECT_EQ(result.out, testing_support::lines::extracting + testing_support::lines::write_error);
  EXPECT_EQ(result.status, 1);
  const std::string block = read("block");
  EXPECT_EQ(block.size(), (failing - 1) * mib);
  EXPECT_EQ(testing_support::difference(block, source.substr(1, block.size())), "");
  const std::vector<Call> made = calls();
  EXPECT_NE(std::find(made.begin(), made.end(), Call{"drop", "block", 0, window}), made.end());
}

// An insertion killed while it waits for a window to reach the disk: the target holds the
// start of the new bytes, and every other byte as it was.
TEST_F(DropBehind, KilledInsertionKeepsEverythingOutsideTheBlock) {
  show(version_1(std::to_string(16 * mib), 0, plenty));
  const std::string source = testing_support::pattern(dropping, 90);
  write("source", source);
  std::string target = testing_support::pattern(dropping + 10 * mib, 91);
  const std::uint64_t offset = 3 * mib + 7;
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (target[offset + at] == source[at]) {
      target[offset + at] = static_cast<char>(~source[at]);
    }
  }
  for (const int call : {first_wait, first_wait + 2}) {
    SCOPED_TRACE("killed before sync_file_range " + std::to_string(call));
    write("target", target);
    const std::string held = path("hold");
    std::filesystem::remove_all(held);
    std::filesystem::create_directory(held);
    const int pid = testing_support::start(
        testing_support::tamsel,
        invocation({"target", "source", std::to_string(offset)},
                   {testing_support::hold_at("sync_file_range", call, held)}));
    const testing_support::Killed killed = testing_support::kill_when_held(pid, held);
    ASSERT_TRUE(killed.was_held) << "the run ended before that call";
    ASSERT_TRUE(WIFSIGNALED(killed.status));
    const std::string after = read("target");
    std::size_t done = 0;
    while (done < source.size() && after[offset + done] == source[done]) {
      ++done;
    }
    std::string expected = target;
    expected.replace(offset, done, source.substr(0, done));
    EXPECT_EQ(testing_support::difference(after, expected), "") << "after " << done;
    EXPECT_GT(done, on_the_way * window);
    EXPECT_LT(done, source.size());
  }
}

}  // namespace
