// Every call that a run makes fails in turn: one that opens its files, on a few bytes, and
// the first of its kind or a later one in the middle of a copy several buffers long: the tool
// must say so with its one line and status 1, and change no byte it was not asked to change.
#include <cerrno>

#include "bytecopy/buffer.h"
#include "disk.h"
#include "injected.h"
#include "lines.h"
#include "protocol.h"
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

using fault_tests::Fault;
using fault_tests::Injected;

// Whether the fault is in a call that only the build with calls beyond POSIX makes.
bool in_system_extra(const Fault& f) {
  return f.point == "blocktools/copy_file_range" || f.point == "blocktools/fallocate";
}

// `f`, failing before corvain's destination is emptied.
Fault keeping_destination(Fault f) {
  f.destination_kept = true;
  return f;
}

// A call that fails while the run opens its files and makes them ready: the run is refused
// before its progress line, and no file changes. A few bytes show it. Each tool's source is
// "source", and its other file "block".
struct RefusedCall {
  const std::string& program;
  Fault fault;
};

void PrintTo(const RefusedCall& r, std::ostream* os) {
  *os << (&r.program == &testing_support::corvain ? "corvain " : "tamsel ");
  PrintTo(r.fault, os);
}

class Opening : public Injected, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(Opening, RefusedChangesNoFile) {
  const RefusedCall& r = GetParam();
  write("source", "0123456789");
  write("block", "keep");
  const std::vector<std::string> arguments =
      &r.program == &testing_support::corvain
          ? std::vector<std::string>{"source", "block", std::to_string(r.fault.offset), "3"}
          : std::vector<std::string>{"block", "source", std::to_string(r.fault.offset)};
  const Outcome result = run_failing(r.program, arguments, r.fault);
  EXPECT_EQ(result.out, r.fault.line);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("source"), "0123456789");
  EXPECT_EQ(read("block"), "keep");
}

// The calls that both tools make on their files as they open them.
const std::vector<Fault> refused_by_both{
    {.point = "posix/io/oc/open",
     .call = 1,
     .error = ENOENT,
     .offset = 1,
     .line = cannot_open,
     .file = "source"},
    {.point = "posix/io/oc/open",
     .call = 1,
     .error = EACCES,
     .offset = 1,
     .line = cannot_create,
     .file = "block"},
    {.point = "blocktools/fstat",
     .call = 1,
     .error = EIO,
     .offset = 1,
     .line = cannot_open,
     .file = "source"},
    // The destination's one look at its status tells too whether it was removed while it
    // was opened.
    {.point = "blocktools/fstat",
     .call = 1,
     .error = EIO,
     .offset = 1,
     .line = cannot_create,
     .file = "block"},
};

// Each row of refused_by_both for each tool, and the calls of one tool alone.
std::vector<RefusedCall> refused_calls() {
  std::vector<RefusedCall> calls;
  for (const std::string* program : {&testing_support::corvain, &testing_support::tamsel}) {
    for (const Fault& f : refused_by_both) {
      calls.push_back({.program = *program, .fault = f});
    }
  }
  // Whether the target can be written at the offset.
  calls.push_back({.program = testing_support::tamsel,
                   .fault = {.point = "blocktools/lseek",
                             .call = 1,
                             .error = EINVAL,
                             .offset = 1,
                             .line = cannot_position,
                             .file = "block"}});
  return calls;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, Opening, ::testing::ValuesIn(refused_calls()));

// A source read in order skips up to the block by reading it: a read that fails on the way
// has read none of the block, and corvain's destination keeps its old bytes.
TEST_F(Injected, FailedSkipOfASourceReadInOrderKeepsTheDestination) {
  write("block", "keep");
  const testing_support::Invocation invocation{
      .arguments = {"/dev/zero", "block", "5", "3"},
      .directory = path(""),
      .environment = {
          FAULT_PRELOAD,
          fault_protocol::failing({{.name = "posix/io/rw/read", .file = "zero", .error = EIO}})}};
  const Outcome result = testing_support::run(testing_support::corvain, invocation);
  EXPECT_EQ(result.out, extracting + read_error);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read("block"), "keep");
}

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

const std::vector<Fault> corvain_faults{
    keeping_destination({.point = "posix/io/rw/ftruncate",
                         .call = 1,
                         .error = EIO,
                         .offset = unaligned,
                         .line = write_error}),
    keeping_destination({.point = "posix/io/rw/pread",
                         .call = 1,
                         .error = EIO,
                         .offset = unaligned,
                         .line = read_error}),
    {.point = "posix/io/rw/pread",
     .call = 2,
     .error = EIO,
     .offset = unaligned,
     .line = read_error},
    {.point = "posix/io/rw/pread",
     .call = 3,
     .error = EIO,
     .offset = unaligned,
     .line = read_error},
    {.point = "posix/io/rw/pwrite",
     .call = 1,
     .error = ENOSPC,
     .offset = unaligned,
     .line = write_error},
    {.point = "posix/io/rw/pwrite",
     .call = 3,
     .error = EIO,
     .offset = unaligned,
     .line = write_error},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = ENOSPC,
     .offset = aligned,
     .line = write_error},
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = ENOSPC,
     .offset = aligned,
     .line = write_error,
     .copy_limit = 65536},
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = EIO,
     .offset = aligned,
     .line = write_error,
     .copy_limit = 65536},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EXDEV,
     .offset = aligned,
     .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EIO,
     .offset = aligned,
     .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EPERM,
     .offset = aligned,
     .line = success},
    // Short of memory, or busy, for the kernel's copy: the buffered loop copies instead.
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = ENOMEM,
     .offset = aligned,
     .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EAGAIN,
     .offset = aligned,
     .line = success},
    // Also once the kernel has copied some of the block: the loop copies the rest.
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = ENOMEM,
     .offset = aligned,
     .line = success,
     .copy_limit = 65536},
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = EAGAIN,
     .offset = aligned,
     .line = success,
     .copy_limit = 65536},
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = EOVERFLOW,
     .offset = aligned,
     .line = success,
     .copy_limit = 65536},
    {.point = "posix/io/oc/close",
     .call = 1,
     .error = EIO,
     .offset = unaligned,
     .line = write_error,
     .file = "block"},
    {.point = "posix/io/oc/close",
     .call = 1,
     .error = ENOSPC,
     .offset = aligned,
     .line = write_error,
     .file = "block"},
    // The source's close reports nothing that the run needs.
    {.point = "posix/io/oc/close",
     .call = 1,
     .error = EIO,
     .offset = unaligned,
     .line = success,
     .file = "source"},
    {.point = "blocktools/lseek", .call = 1, .error = EIO, .offset = unaligned, .line = read_error},
    {.point = "blocktools/lseek", .call = 2, .error = EIO, .offset = unaligned, .line = read_error},
    {.point = "blocktools/lseek",
     .call = 3,
     .error = EIO,
     .offset = unaligned,
     .line = read_error,
     .sparse = true},
    {.point = "blocktools/lseek",
     .call = 0,
     .error = EINVAL,
     .offset = unaligned,
     .line = success,
     .sparse = true},
    {.point = "blocktools/pwrite_byte",
     .call = 1,
     .error = EIO,
     .offset = unaligned,
     .line = write_error,
     .sparse = true},
    {.point = "blocktools/pwrite_byte",
     .call = 1,
     .error = EFBIG,
     .offset = unaligned,
     .line = write_error,
     .sparse = true},
    {.point = "blocktools/copy_file_range",
     .call = 2,
     .error = EXDEV,
     .offset = aligned,
     .line = success,
     .sparse = true},
    // A call that a signal interrupts is made again.
    {.point = "posix/io/oc/open", .call = 1, .error = EINTR, .offset = unaligned, .line = success},
    {.point = "posix/io/oc/open", .call = 2, .error = EINTR, .offset = unaligned, .line = success},
    {.point = "posix/io/rw/ftruncate",
     .call = 1,
     .error = EINTR,
     .offset = unaligned,
     .line = success},
    {.point = "posix/io/rw/pread", .call = 2, .error = EINTR, .offset = unaligned, .line = success},
    {.point = "posix/io/rw/pwrite",
     .call = 2,
     .error = EINTR,
     .offset = unaligned,
     .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 2,
     .error = EINTR,
     .offset = aligned,
     .line = success,
     .copy_limit = 65536},
    // Interrupted again when made again.
    {.point = "posix/io/rw/pread",
     .call = 2,
     .error = EINTR,
     .offset = unaligned,
     .line = success,
     .last = 3},
    // Reads and writes that move fewer bytes than asked for: the rest is read or written by
    // the next ones.
    {.point = "posix/io/rw/pread/reduce",
     .call = 0,
     .error = 0,
     .offset = unaligned,
     .line = success},
    {.point = "posix/io/rw/pwrite/reduce",
     .call = 0,
     .error = 0,
     .offset = unaligned,
     .line = success},
    // A write that takes no byte will take none when made again.
    {.point = "blocktools/pwrite_nothing",
     .call = 2,
     .error = 0,
     .offset = unaligned,
     .line = write_error},
};

INSTANTIATE_TEST_SUITE_P(EveryCall, CorvainFault, ::testing::ValuesIn(corvain_faults));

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

const std::vector<Fault> tamsel_faults{
    {.point = "posix/io/rw/pread", .call = 1, .error = EIO, .offset = past_end, .line = read_error},
    {.point = "posix/io/rw/pread", .call = 3, .error = EIO, .offset = past_end, .line = read_error},
    {.point = "posix/io/rw/pwrite",
     .call = 1,
     .error = ENOSPC,
     .offset = past_end,
     .line = write_error},
    {.point = "posix/io/rw/pwrite",
     .call = 3,
     .error = ENOSPC,
     .offset = past_end,
     .line = write_error},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = ENOSPC,
     .offset = on_block,
     .line = write_error},
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = EIO,
     .offset = on_block,
     .line = write_error,
     .copy_limit = 65536},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EXDEV,
     .offset = on_block,
     .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = ENOSYS,
     .offset = on_block,
     .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 3,
     .error = ENOMEM,
     .offset = on_block,
     .line = success,
     .copy_limit = 65536},
    {.point = "posix/io/oc/close",
     .call = 1,
     .error = EIO,
     .offset = inside,
     .line = write_error,
     .file = "target"},
    {.point = "posix/io/oc/close",
     .call = 1,
     .error = EIO,
     .offset = past_end,
     .line = write_error,
     .file = "target"},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EIO,
     .offset = on_block,
     .line = success},
    {.point = "posix/io/oc/close",
     .call = 1,
     .error = EIO,
     .offset = on_block,
     .line = write_error,
     .file = "target"},
    {.point = "blocktools/lseek", .call = 2, .error = EIO, .offset = inside, .line = read_error},
    {.point = "blocktools/lseek",
     .call = 5,
     .error = EIO,
     .offset = inside,
     .line = write_error,
     .sparse = true},
    {.point = "blocktools/lseek",
     .call = 7,
     .error = EIO,
     .offset = inside,
     .line = read_error,
     .sparse = true},
    {.point = "blocktools/fallocate",
     .call = 1,
     .error = EIO,
     .offset = inside,
     .line = write_error,
     .sparse = true},
    // A full file system can still take zeros over bytes already allocated.
    {.point = "blocktools/fallocate",
     .call = 2,
     .error = ENOSPC,
     .offset = inside,
     .line = success,
     .sparse = true},
    {.point = "blocktools/fallocate",
     .call = 1,
     .error = EDQUOT,
     .offset = inside,
     .line = success,
     .sparse = true},
    {.point = "blocktools/fallocate",
     .call = 1,
     .error = EOPNOTSUPP,
     .offset = inside,
     .line = success,
     .sparse = true},
    {.point = "blocktools/fallocate",
     .call = 0,
     .error = EOPNOTSUPP,
     .offset = past_end,
     .line = success,
     .sparse = true},
    {.point = "blocktools/pwrite_byte",
     .call = 1,
     .error = EIO,
     .offset = past_end,
     .line = write_error,
     .sparse = true},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EXDEV,
     .offset = on_block,
     .line = success,
     .sparse = true},
    // A call that a signal interrupts is made again.
    {.point = "posix/io/oc/open", .call = 2, .error = EINTR, .offset = inside, .line = success},
    {.point = "posix/io/rw/pread", .call = 1, .error = EINTR, .offset = inside, .line = success},
    {.point = "posix/io/rw/pwrite", .call = 1, .error = EINTR, .offset = inside, .line = success},
    {.point = "blocktools/copy_file_range",
     .call = 1,
     .error = EINTR,
     .offset = on_block,
     .line = success},
    {.point = "blocktools/fallocate",
     .call = 1,
     .error = EINTR,
     .offset = inside,
     .line = success,
     .sparse = true},
    {.point = "posix/io/rw/pwrite",
     .call = 1,
     .error = EINTR,
     .offset = inside,
     .line = success,
     .last = 2},
    {.point = "posix/io/rw/pread/reduce",
     .call = 0,
     .error = 0,
     .offset = past_end,
     .line = success},
    {.point = "posix/io/rw/pwrite/reduce",
     .call = 0,
     .error = 0,
     .offset = inside,
     .line = success},
};

INSTANTIATE_TEST_SUITE_P(EveryCall, TamselFault, ::testing::ValuesIn(tamsel_faults));

// Where the system can't zero a range (tmpfs), zero bytes are written over the target's own
// under a hole of the source, a buffer at a time: all of them under a hole of several. (The
// portable build always writes them.)
TEST_F(Injected, HoleOfSeveralBuffersIsZeroedByWrites) {
  const std::string target = testing_support::pattern(4 * buffer_size, 34);
  write("target", target);
  testing_support::write_sparse(path("source"), 3 * buffer_size, {});
  const std::vector<std::string> arguments{"target", "source", "1001"};
  const Outcome result = testing_support::portable_tools
                             ? run_args(testing_support::tamsel, arguments)
                             : run_failing(testing_support::tamsel, arguments,
                                           {.point = "blocktools/fallocate",
                                            .call = 0,
                                            .error = EOPNOTSUPP,
                                            .offset = 1001,
                                            .line = success,
                                            .sparse = true});
  EXPECT_EQ(result.out, testing_support::lines::inserted);
  EXPECT_EQ(result.status, 0);
  std::string expected = target;
  expected.replace(1001, 3 * buffer_size, 3 * buffer_size, '\0');
  EXPECT_EQ(testing_support::difference(read("target"), expected), "");
}

TEST_F(Injected, ReadAndWriteInOrder) {
  // Devices are read and written in order, with read(2) and write(2).
  struct StreamCase {
    std::vector<std::string> arguments;
    Fault fault;
  };
  write("source", testing_support::pattern(4 * buffer_size, 41));
  const std::string count = std::to_string(3 * buffer_size);
  const std::string skipped = std::to_string(buffer_size + 5);
  const std::vector<StreamCase> cases{
      {.arguments = {"/dev/zero", "block", "5", count},
       .fault = {.point = "posix/io/rw/read",
                 .call = 1,
                 .error = EIO,
                 .offset = 0,
                 .line = read_error,
                 .file = "zero"}},
      {.arguments = {"/dev/zero", "block", skipped, count},
       .fault = {.point = "posix/io/rw/read",
                 .call = 3,
                 .error = EIO,
                 .offset = 0,
                 .line = read_error,
                 .file = "zero"}},
      {.arguments = {"source", "/dev/null", "5", count},
       .fault = {.point = "posix/io/rw/write",
                 .call = 1,
                 .error = EIO,
                 .offset = 0,
                 .line = write_error}},
      {.arguments = {"source", "/dev/null", "5", count},
       .fault = {.point = "posix/io/rw/write",
                 .call = 3,
                 .error = ENOSPC,
                 .offset = 0,
                 .line = write_error}},
      {.arguments = {"source", "/dev/null", "5", count},
       .fault = {.point = "blocktools/write_nothing",
                 .call = 2,
                 .error = 0,
                 .offset = 0,
                 .line = write_error}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.fault.point + " " + std::to_string(c.fault.call));
    const Outcome result = run_failing(testing_support::corvain, c.arguments, c.fault);
    EXPECT_EQ(result.out, extracting + c.fault.line);
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_LT(read("block").size(), 3 * buffer_size);
}

// A destination that holds nothing has nothing to keep from a source that can't be read: the
// kernel copies the block at once, and no read of the source comes before it. A fault on the
// source's first read is never met then.
TEST_F(Injected, EmptyDestinationIsCopiedIntoWithoutAFirstRead) {
  SKIP_FOR_PORTABLE_TOOLS("no kernel copy");
  const std::string source = testing_support::pattern(2 * buffer_size, 48);
  write("source", source);
  for (const bool made : {true, false}) {
    SCOPED_TRACE(made ? "a new destination" : "an empty one");
    std::filesystem::remove(path("block"));
    if (!made) {
      write("block", "");
    }
    std::filesystem::remove(path("fired"));
    const testing_support::Invocation invocation{
        .arguments = {"source", "block", "0", "-1"},
        .directory = path(""),
        .environment = {FAULT_PRELOAD,
                        fault_protocol::failing(
                            {{.name = "posix/io/rw/pread", .file = "source", .error = EIO}}),
                        fault_protocol::setting(fault_protocol::variable::fired, path("fired"))}};
    const Outcome result = testing_support::run(testing_support::corvain, invocation);
    EXPECT_EQ(result.out, extracting);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testing_support::difference(read("block"), source), "");
    EXPECT_FALSE(exists("fired"));
  }
}

// Reads and writes of files read or written in order, the dialogue's read of its answers
// among them, are made again when a signal interrupts them.
TEST_F(Injected, InterruptedCallsInOrderAreMadeAgain) {
  write("source", "0123456789");
  struct Interrupted {
    std::string point;
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
    std::string block;  // what "block" holds afterwards, when it is the destination
  };
  const std::vector<Interrupted> cases{
      {.point = "posix/io/rw/read",
       .arguments = {},
       .input = "source block 2 3\n",
       .out = testing_support::lines::corvain_banner + testing_support::lines::corvain_prompts +
              extracted,
       .block = "234"},
      {.point = "posix/io/rw/read",
       .arguments = {"/dev/stdin", "block", "2", "3"},
       .input = "0123456789",
       .out = extracted,
       .block = "234"},
      {.point = "posix/io/rw/write",
       .arguments = {"source", "/dev/null", "2", "3"},
       .input = "",
       .out = extracted,
       .block = ""},
  };
  for (const Interrupted& c : cases) {
    SCOPED_TRACE(c.point + (c.arguments.empty() ? " of the dialogue" : " " + c.arguments[0]));
    std::filesystem::remove(path("block"));
    const Outcome result = run_failing(
        testing_support::corvain, c.arguments,
        {.point = c.point, .call = 1, .error = EINTR, .offset = 0, .line = success}, c.input);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    if (!c.block.empty()) {
      EXPECT_EQ(read("block"), c.block);
    }
  }
}

// A block that ends in a hole on a block boundary leaves the destination's last block free,
// even when a signal interrupts the call that frees it.
TEST_F(Injected, InterruptedFreeingOfTheLastBlockIsMadeAgain) {
  SKIP_FOR_PORTABLE_TOOLS("no holes made in a destination");
  constexpr std::uint64_t block = 4096;
  testing_support::write_sparse(path("source"), 2 * block,
                                {{0, testing_support::pattern(block, 49)}});
  const Outcome result = run_failing(testing_support::tamsel, {"new", "source", "0"},
                                     {.point = "blocktools/fallocate",
                                      .call = 1,
                                      .error = EINTR,
                                      .offset = 0,
                                      .line = success,
                                      .sparse = true});
  EXPECT_EQ(result.out, testing_support::lines::inserted);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing_support::difference(read("new"),
                                        testing_support::sparse_bytes(
                                            2 * block, {{0, testing_support::pattern(block, 49)}})),
            "");
  EXPECT_LE(testing_support::allocated(path("new")), block);
}

// With no memory to be had from its start, a run ends with its one line before it has opened
// a file, whether it takes its answers from the command line or from the dialogue, which
// asks its first question and has no memory for the answer.
TEST_F(Injected, NoMemoryFromTheStartEndsWithItsLine) {
  write("source", "0123456789");
  write("block", "keep");
  struct Starved {
    std::string program;
    std::vector<std::string> arguments{};
    std::string input{};
    std::string out = testing_support::lines::short_of_memory;
  };
  const std::vector<Starved> cases{
      {.program = testing_support::corvain, .arguments = {"source", "block", "1", "3"}},
      {.program = testing_support::tamsel, .arguments = {"block", "source", "1"}},
      {.program = testing_support::corvain,
       .input = "source block 1 3\n",
       .out = testing_support::lines::corvain_banner +
              testing_support::lines::prompt(testing_support::lines::extract_source) +
              testing_support::lines::short_of_memory},
  };
  for (const Starved& c : cases) {
    SCOPED_TRACE(c.program + (c.arguments.empty() ? " in the dialogue" : ""));
    testing_support::Invocation invocation = in_folder(c.arguments);
    invocation.input = c.input;
    invocation.environment = {FAULT_PRELOAD,
                              fault_protocol::setting(fault_protocol::variable::starve_after,
                                                      fault_protocol::starved_from_start)};
    const Outcome result = testing_support::run(c.program, invocation);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("source"), "0123456789");
    EXPECT_EQ(read("block"), "keep");
  }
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
  const std::vector<Starved> cases{
      {.program = testing_support::corvain,
       .arguments = {"source", "block", "1", "-1"},
       .after = "ftruncate",
       .out = extracting,
       .result = "block",
       .expected = source.substr(1)},
      {.program = testing_support::corvain,
       .arguments = {"source", "block", "1", "1000"},
       .after = "pwrite",
       .out = extracted,
       .result = "block",
       .expected = source.substr(1, 1000)},
      {.program = testing_support::corvain,
       .arguments = {"source", "new", "0", "4096"},
       .after = "copy_file_range",
       .out = extracted,
       .result = "new",
       .expected = source.substr(0, 4096)},
      // A name too long to be held without the heap: it is copied before any file is opened.
      {.program = testing_support::corvain,
       .arguments = {"source", "a-destination-longer-than-any-short-name", "1", "1000"},
       .after = std::string(fault_protocol::opened_to_write),
       .out = extracted,
       .result = "a-destination-longer-than-any-short-name",
       .expected = source.substr(1, 1000)},
      {.program = testing_support::tamsel,
       .arguments = {"block", "source", "7"},
       .after = "pwrite",
       .out = testing_support::lines::inserted,
       .result = "block",
       .expected = inserted},
  };
  for (const Starved& c : cases) {
    // The portable build makes no kernel copy.
    if (c.after == "copy_file_range" && testing_support::portable_tools) {
      continue;
    }
    SCOPED_TRACE(c.program + " " + c.arguments[2] + ", starved after " + c.after);
    write("block", old);
    std::filesystem::remove(path("new"));
    testing_support::Invocation invocation = in_folder(c.arguments);
    invocation.environment = {
        FAULT_PRELOAD, fault_protocol::setting(fault_protocol::variable::starve_after, c.after)};
    const Outcome result = testing_support::run(c.program, invocation);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing_support::difference(read(c.result), c.expected), "");
  }
}

}  // namespace
