// Every call that a run makes fails in turn, the first of its kind or a later one in the
// middle of a copy several buffers long: the tool must say so with its one line and status
// 1, and change no byte it was not asked to change.
#include <cerrno>

#include "bytecopy/copy.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::cannot_create;
using testing_support::lines::cannot_open;
using testing_support::lines::cannot_position;
using testing_support::lines::extracted;
using testing_support::lines::extracting;
using testing_support::lines::inserting;
using testing_support::lines::read_error;
using testing_support::lines::write_error;

using bytecopy::buffer_size;
using testing_support::Outcome;

const std::string success = "";  // the run must end as if nothing had failed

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
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.point << " call " << f.call << " errno " << f.error << " at " << f.offset
      << (f.copy_limit > 0 ? " in short copies" : "") << (f.sparse ? " from a sparse source" : "");
}

// Whether the fault is in a call that only the build with calls beyond POSIX makes.
bool in_system_extra(const Fault& f) {
  return f.point == "blocktools/copy_file_range" || f.point == "blocktools/fallocate";
}

// `f`, failing before corvain's destination is emptied.
Fault keeping_destination(Fault f) {
  f.destination_kept = true;
  return f;
}

bool before_progress(const Fault& f) {
  return f.line == cannot_open || f.line == cannot_create || f.line == cannot_position;
}

class Injected : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
    SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
  }

  Outcome run_failing(const std::string& program, const std::vector<std::string>& arguments,
                      const Fault& f) const {
    testing_support::Invocation invocation{
        arguments, "", testing_support::Locale::utf8, path(""), {}};
    invocation.environment = {FAULT_PRELOAD, "BLOCKTOOLS_FAULTS=" + f.point + ":" +
                                                 std::to_string(f.call) + ":" +
                                                 std::to_string(f.error)};
    if (f.copy_limit > 0) {
      invocation.environment.push_back("BLOCKTOOLS_COPY_LIMIT=" + std::to_string(f.copy_limit));
    }
    return testing_support::run(program, invocation);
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

class CorvainFault : public Injected, public ::testing::WithParamInterface<Fault> {};

TEST_P(CorvainFault, ReportsAndKeepsSource) {
  const Fault& f = GetParam();
  if (in_system_extra(f)) {
    SKIP_FOR_PORTABLE_TOOLS(f.point + " is never called");
  }
  // Sparse, the block ends in a hole.
  const std::string source =
      write_source(4 * buffer_size + 123, f.sparse,
                   {{0, testing_support::pattern(buffer_size + 5, 22)},
                    {3 * buffer_size + 4096, testing_support::pattern(buffer_size - 3973, 23)}});
  const std::uint64_t count = 3 * buffer_size + 77;
  write("block", "keep");
  const Outcome result =
      run_failing(testing_support::corvain,
                  {"source", "block", std::to_string(f.offset), std::to_string(count)}, f);
  const std::string expected_block =
      source.substr(testing_support::in_memory(f.offset), testing_support::in_memory(count));
  const std::string block = read("block");
  EXPECT_EQ(testing_support::difference(read("source"), source), "");
  EXPECT_EQ(result.err, "");
  if (f.line == success) {
    EXPECT_EQ(result.out, extracted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testing_support::difference(block, expected_block), "");
  } else if (before_progress(f)) {
    EXPECT_EQ(result.out, f.line);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(block, "keep");
  } else if (f.destination_kept) {
    EXPECT_EQ(result.out, extracting + f.line);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(block, "keep");
  } else {
    EXPECT_EQ(result.out, extracting + f.line);
    EXPECT_EQ(result.status, 1);
    // What was written before the failure is the start of the block, nothing else (all of
    // it when only the close failed).
    EXPECT_LE(block.size(), expected_block.size());
    EXPECT_EQ(testing_support::difference(block, expected_block.substr(0, block.size())), "");
  }
}

constexpr std::uint64_t unaligned = 1;
constexpr std::uint64_t aligned = 4096;

INSTANTIATE_TEST_SUITE_P(
    EveryCall, CorvainFault,
    ::testing::Values(Fault{"posix/io/oc/open", 1, ENOENT, unaligned, cannot_open},
                      Fault{"posix/io/oc/open", 2, EACCES, unaligned, cannot_create},
                      Fault{"blocktools/fstat", 1, EIO, unaligned, cannot_open},
                      // The destination's status comes after the source's, standard output's and
                      // the look at whether it was removed while it was opened.
                      Fault{"blocktools/fstat", 4, EIO, unaligned, cannot_create},
                      keeping_destination({"posix/io/rw/ftruncate", 1, EIO, unaligned,
                                           write_error}),
                      keeping_destination({"posix/io/rw/pread", 1, EIO, unaligned, read_error}),
                      Fault{"posix/io/rw/pread", 2, EIO, unaligned, read_error},
                      Fault{"posix/io/rw/pread", 3, EIO, unaligned, read_error},
                      Fault{"posix/io/rw/pwrite", 1, ENOSPC, unaligned, write_error},
                      Fault{"posix/io/rw/pwrite", 3, EIO, unaligned, write_error},
                      Fault{"blocktools/copy_file_range", 1, ENOSPC, aligned, write_error},
                      Fault{"blocktools/copy_file_range", 3, ENOSPC, aligned, write_error, 65536},
                      Fault{"blocktools/copy_file_range", 3, EIO, aligned, write_error, 65536},
                      Fault{"blocktools/copy_file_range", 1, EXDEV, aligned, success},
                      Fault{"blocktools/copy_file_range", 1, EIO, aligned, success},
                      Fault{"blocktools/copy_file_range", 1, EPERM, aligned, success},
                      Fault{"blocktools/copy_file_range", 3, EOVERFLOW, aligned, success, 65536},
                      Fault{"posix/io/oc/close", 1, EIO, unaligned, write_error},
                      Fault{"posix/io/oc/close", 1, ENOSPC, aligned, write_error},
                      Fault{"posix/io/oc/close", 2, EIO, unaligned, success},
                      Fault{"blocktools/lseek", 1, EIO, unaligned, read_error},
                      Fault{"blocktools/lseek", 2, EIO, unaligned, read_error},
                      Fault{"blocktools/lseek", 3, EIO, unaligned, read_error, 0, true},
                      Fault{"blocktools/lseek", 0, EINVAL, unaligned, success, 0, true},
                      Fault{"blocktools/pwrite_byte", 1, EIO, unaligned, write_error, 0, true},
                      Fault{"blocktools/pwrite_byte", 1, EFBIG, unaligned, write_error, 0, true},
                      Fault{"blocktools/copy_file_range", 2, EXDEV, aligned, success, 0, true}));

class TamselFault : public Injected, public ::testing::WithParamInterface<Fault> {};

TEST_P(TamselFault, ReportsAndChangesNothingOutsideTheBlock) {
  const Fault& f = GetParam();
  if (in_system_extra(f)) {
    SKIP_FOR_PORTABLE_TOOLS(f.point + " is never called");
  }
  const std::string target = testing_support::pattern(3 * buffer_size, 31);
  // Sparse, holes lie over the target's bytes, and the source ends in one.
  const std::string source =
      write_source(2 * buffer_size + 5, f.sparse,
                   {{0, testing_support::pattern(buffer_size / 2, 32)},
                    {buffer_size + 4096, testing_support::pattern(buffer_size / 2, 33)}});
  write("target", target);
  const Outcome result =
      run_failing(testing_support::tamsel, {"target", "source", std::to_string(f.offset)}, f);
  std::string inserted = target;
  testing_support::place(inserted, f.offset, source);
  const std::string after = read("target");
  EXPECT_EQ(result.err, "");
  if (f.line == success) {
    EXPECT_EQ(result.out, testing_support::lines::inserted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testing_support::difference(after, inserted), "");
    return;
  }
  EXPECT_EQ(result.status, 1);
  if (before_progress(f)) {
    EXPECT_EQ(result.out, f.line);
    EXPECT_EQ(testing_support::difference(after, target), "");
    return;
  }
  EXPECT_EQ(result.out, inserting + f.line);
  ASSERT_GE(after.size(), target.size());
  ASSERT_LE(after.size(), inserted.size());
  const std::size_t offset = testing_support::in_memory(f.offset);
  EXPECT_EQ(testing_support::difference(after.substr(0, offset), target.substr(0, offset)), "");
  const std::size_t block_end = offset + source.size();
  if (after.size() > block_end) {
    EXPECT_EQ(testing_support::difference(after.substr(block_end), target.substr(block_end)), "");
  }
}

constexpr std::uint64_t inside = 1001;  // unaligned, over bytes the target holds: the loop
constexpr std::uint64_t on_block = 8192;
constexpr std::uint64_t past_end = 2 * buffer_size + 1001;  // grows the target: the loop

INSTANTIATE_TEST_SUITE_P(
    EveryCall, TamselFault,
    ::testing::Values(Fault{"posix/io/oc/open", 1, ENOENT, inside, cannot_open},
                      Fault{"posix/io/oc/open", 2, EACCES, inside, cannot_create},
                      Fault{"blocktools/fstat", 1, EIO, inside, cannot_open},
                      // The destination's status comes after the source's, standard output's and
                      // the look at whether it was removed while it was opened.
                      Fault{"blocktools/fstat", 4, EIO, inside, cannot_create},
                      Fault{"blocktools/lseek", 1, EINVAL, inside, cannot_position},
                      Fault{"posix/io/rw/pread", 1, EIO, past_end, read_error},
                      Fault{"posix/io/rw/pread", 3, EIO, past_end, read_error},
                      Fault{"posix/io/rw/pwrite", 1, ENOSPC, past_end, write_error},
                      Fault{"posix/io/rw/pwrite", 3, ENOSPC, past_end, write_error},
                      Fault{"blocktools/copy_file_range", 1, ENOSPC, on_block, write_error},
                      Fault{"blocktools/copy_file_range", 3, EIO, on_block, write_error, 65536},
                      Fault{"blocktools/copy_file_range", 1, EXDEV, on_block, success},
                      Fault{"blocktools/copy_file_range", 1, ENOSYS, on_block, success},
                      Fault{"posix/io/oc/close", 1, EIO, inside, write_error},
                      Fault{"posix/io/oc/close", 1, EIO, past_end, write_error},
                      Fault{"blocktools/copy_file_range", 1, EIO, inside, success},
                      Fault{"posix/io/oc/close", 1, EIO, on_block, write_error},
                      Fault{"blocktools/lseek", 2, EIO, inside, read_error},
                      Fault{"blocktools/lseek", 5, EIO, inside, write_error, 0, true},
                      Fault{"blocktools/lseek", 7, EIO, inside, read_error, 0, true},
                      Fault{"blocktools/fallocate", 1, EIO, inside, write_error, 0, true},
                      // A full file system can still take zeros over bytes already allocated.
                      Fault{"blocktools/fallocate", 2, ENOSPC, inside, success, 0, true},
                      Fault{"blocktools/fallocate", 1, EDQUOT, inside, success, 0, true},
                      Fault{"blocktools/fallocate", 1, EOPNOTSUPP, inside, success, 0, true},
                      Fault{"blocktools/fallocate", 0, EOPNOTSUPP, past_end, success, 0, true},
                      Fault{"blocktools/pwrite_byte", 1, EIO, past_end, write_error, 0, true},
                      Fault{"blocktools/copy_file_range", 1, EXDEV, on_block, success, 0, true}));

TEST_F(Injected, ReadAndWriteInOrder) {
  // Devices are read and written in order, with read(2) and write(2).
  struct StreamCase {
    std::vector<std::string> arguments;
    Fault fault;
  };
  write("source", testing_support::pattern(4 * buffer_size, 41));
  const std::string count = std::to_string(3 * buffer_size);
  const std::string skipped = std::to_string(buffer_size + 5);
  for (const StreamCase& c :
       {StreamCase{{"/dev/zero", "block", "5", count}, {"posix/io/rw/read", 1, EIO, 0, read_error}},
        StreamCase{{"/dev/zero", "block", skipped, count},
                   {"posix/io/rw/read", 3, EIO, 0, read_error}},
        StreamCase{{"source", "/dev/null", "5", count},
                   {"posix/io/rw/write", 1, EIO, 0, write_error}},
        StreamCase{{"source", "/dev/null", "5", count},
                   {"posix/io/rw/write", 3, ENOSPC, 0, write_error}}}) {
    const Outcome result = run_failing(testing_support::corvain, c.arguments, c.fault);
    EXPECT_EQ(result.out, extracting + c.fault.line);
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_LT(read("block").size(), 3 * buffer_size);
}

TEST_F(Injected, MissingTargetIsNotCreatedWhenSourceFails) {
  write("source", "xy");
  const Outcome result = run_failing(testing_support::tamsel, {"target", "source", "0"},
                                     {"posix/io/oc/open", 1, EACCES, 0, cannot_open});
  EXPECT_EQ(result.out, cannot_open);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("target"));
}

// Once a run has begun to change its destination, it needs no more memory: with none to be
// had from then on, it ends as it would have, its lines and status saying what became of the
// files.
TEST_F(Injected, NoMemoryIsNeededOnceTheDestinationChanges) {
  const std::string source = testing_support::pattern(3 * buffer_size + 5, 42);
  write("source", source);
  struct Starved {
    std::string program;
    std::vector<std::string> arguments;
    std::string after;  // the call after which no memory is to be had
    std::string out;
    std::string result;  // the file it changes
    std::string expected;
  };
  const std::string old = testing_support::pattern(100, 43);
  std::string inserted = old;
  testing_support::place(inserted, 7, source);
  for (const Starved& c : {
           Starved{testing_support::corvain,
                   {"source", "block", "1", "-1"},
                   "ftruncate",
                   testing_support::lines::extracting,
                   "block",
                   source.substr(1)},
           Starved{testing_support::corvain,
                   {"source", "block", "1", "1000"},
                   "pwrite",
                   testing_support::lines::extracted,
                   "block",
                   source.substr(1, 1000)},
           Starved{testing_support::corvain,
                   {"source", "new", "0", "4096"},
                   "copy_file_range",
                   testing_support::lines::extracted,
                   "new",
                   source.substr(0, 4096)},
           Starved{testing_support::tamsel,
                   {"block", "source", "7"},
                   "pwrite",
                   testing_support::lines::inserted,
                   "block",
                   inserted},
       }) {
    // The portable build makes no kernel copy.
    if (c.after == "copy_file_range" && testing_support::portable_tools) {
      continue;
    }
    SCOPED_TRACE(c.program + " " + c.arguments[2] + ", starved after " + c.after);
    write("block", old);
    std::filesystem::remove(path("new"));
    testing_support::Invocation invocation = in_folder(c.arguments);
    invocation.environment = {FAULT_PRELOAD, "BLOCKTOOLS_STARVE_AFTER=" + c.after};
    const Outcome result = testing_support::run(c.program, invocation);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing_support::difference(read(c.result), c.expected), "");
  }
}

}  // namespace
