// A new destination that a run makes while another process acts under its name, or a call on
// the way fails: the run writes only the file it made, names it at its first write, and a run
// that fails before that leaves no file of its own behind, nor takes one another program made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "bytecopy/buffer.h"
#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "held_run.h"
#include "hold.h"
#include "injected.h"
#include "lines.h"
#include "protocol.h"
#include "scratch.h"

namespace {

using bytecopy::buffer_size;
using testing_support::Outcome;
using testing_support::lines::cannot_open;
using testing_support::lines::extracted;
using testing_support::lines::extracting;
using testing_support::lines::inserted;
using testing_support::lines::write_error;

class MadeFileRace : public fault_tests::HeldRun {};
class MadeFileFault : public fault_tests::Injected {};

// A run that fails after it made its destination leaves no file, and takes none from a
// program that makes one of that name meanwhile, whatever that program writes into it, or
// none: the failing run is held at the read that fails, the other program runs, and the
// failing run goes on.
TEST_F(MadeFileRace, FailedRunTakesNoFileAnotherProgramMade) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files, and a file a failed run made stays");
  write("source", "0123456789");
  struct Other {
    std::string what;
    std::string program;
    std::vector<std::string> arguments;
    std::string out;
    std::string made;
  };
  const std::vector<Other> others{
      {.what = "a shell's append",
       .program = "/bin/sh",
       .arguments = {"-c", "echo DATA >> new"},
       .out = "",
       .made = "DATA\n"},
      {.what = "an extraction of nothing",
       .program = testing_support::corvain,
       .arguments = {"source", "new", "0", "0"},
       .out = extracted,
       .made = ""},
      {.what = "an insertion",
       .program = testing_support::tamsel,
       .arguments = {"new", "source", "0"},
       .out = inserted,
       .made = "0123456789"},
  };
  for (const Other& other : others) {
    SCOPED_TRACE(other.what);
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    std::filesystem::remove(path("new"));
    // /proc/self/mem can't be read at offset 0.
    auto failing =
        start_held(testing_support::corvain, {"/proc/self/mem", "new", "0", "16"}, "pread", 1);
    ASSERT_TRUE(held(failing));
    const Outcome done = testing_support::run(other.program, in_folder(other.arguments));
    let_go();
    const Outcome failed = failing.get();
    EXPECT_EQ(failed.out, extracting + testing_support::lines::read_error);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "");
    EXPECT_EQ(done.out, other.out);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "");
    ASSERT_TRUE(exists("new"));
    EXPECT_EQ(read("new"), other.made);
  }
}

// A new destination takes its name only once its first bytes are in it. A file that another
// program made under that name meanwhile is left as it is by an extraction, which says it
// could not write; an insertion writes its block into that file, every other byte of it
// kept, as it would have into a target it had found. The run is held before its first write
// (a pwrite off a block boundary, a kernel copy on one), and the file made.
TEST_F(MadeFileRace, NameTakenDuringTheRunIsLeftToItsFileOrTakesTheBlock) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files: the run makes its file with its name");
  struct Taken {
    std::string program;
    std::vector<std::string> arguments;
    std::string call;  // held before its first
    std::string out;
    std::string expected;  // of the file under the name
  };
  // A source that begins and ends in a hole: those of the block are zeroed over the other
  // file's bytes.
  const std::vector<testing_support::Extent> data{{8192, testing_support::pattern(100, 45)}};
  const std::string sparse = testing_support::sparse_bytes(20480, data);
  const std::string other = testing_support::pattern(30000, 46);
  std::string over_other = other;
  testing_support::place(over_other, 4096, sparse);
  const std::vector<Taken> cases{
      {.program = testing_support::corvain,
       .arguments = {"source", "new", "1", "5"},
       .call = "pwrite",
       .out = extracting + testing_support::lines::write_error,
       .expected = other},
      {.program = testing_support::tamsel,
       .arguments = {"new", "source", "1"},
       .call = "pwrite",
       .out = inserted,
       .expected = other.substr(0, 1) + "0123456789" + other.substr(11)},
      {.program = testing_support::tamsel,
       .arguments = {"new", "sparse", "4096"},
       .call = testing_support::portable_tools ? "pwrite" : "copy_file_range",
       .out = inserted,
       .expected = over_other},
  };
  write("source", "0123456789");
  testing_support::write_sparse(path("sparse"), sparse.size(), data);
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arguments[1] + " " + c.arguments[2]);
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    std::filesystem::remove(path("new"));
    auto run = start_held(c.program, c.arguments, c.call, 1);
    ASSERT_TRUE(held(run));
    write("new", other);
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.out == inserted ? 0 : 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing_support::difference(read("new"), c.expected), "");
  }
}

// The file found under a new target's name is taken only if the target could have been it
// at its opening: the source, or standard output's own file, linked under that name
// meanwhile (before the first write, or the first kernel copy), is refused and unchanged,
// and the tool's lines alone go to its standard output.
TEST_F(MadeFileRace, NameTakenByTheSourceIsRefused) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files: the run makes its file with its name");
  const std::string source = testing_support::pattern(10000, 48);
  struct Taken {
    std::string linked;  // the file linked under the target's name
    std::string offset;
    std::string call;  // held before its first
  };
  const std::vector<Taken> cases{
      {.linked = "source", .offset = "10", .call = "pwrite"},
      {.linked = "source", .offset = "0", .call = "copy_file_range"},
      {.linked = "out", .offset = "10", .call = "pwrite"},
  };
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.linked + " linked before " + c.call);
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    std::filesystem::remove(path("new"));
    write("source", source);
    testing_support::Invocation invocation = in_folder({"new", "source", c.offset});
    invocation.output_file = path("out");
    auto run = start_held(testing_support::tamsel, invocation, c.call, 1);
    ASSERT_TRUE(held(run));
    std::filesystem::create_hard_link(path(c.linked), path("new"));
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(read("out"), testing_support::lines::inserting + testing_support::lines::write_error);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing_support::difference(read("source"), source), "");
  }
}

// A destination removed just after the run opened it (another run taking away the file it
// had made, say) is looked for again: the run makes it anew, and its bytes are not written
// into the removed file, where they would be lost.
TEST_F(MadeFileRace, DestinationRemovedWhileOpenedIsMadeAgain) {
  write("source", "0123456789");
  for (const bool extraction : {true, false}) {
    SCOPED_TRACE(extraction ? "extraction" : "insertion");
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    write("block", "old");
    auto run = extraction ? start_held(testing_support::corvain, {"source", "block", "1", "5"},
                                       "opened_to_write", 1)
                          : start_held(testing_support::tamsel, {"block", "source", "1"},
                                       "opened_to_write", 1);
    ASSERT_TRUE(held(run));
    std::filesystem::remove(path("block"));
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(result.out, extraction ? extracted : inserted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("block"),
              extraction ? std::string("12345") : std::string(1, '\0') + "0123456789");
  }
}

// The folder of a new destination renamed while the run waits for its first bytes: the file
// takes its name in that folder, where it now is, and not in a new folder of the old name.
TEST_F(MadeFileRace, FolderRenamedDuringTheRunKeepsTheFile) {
  write("source", "0123456789");
  for (const bool extraction : {true, false}) {
    SCOPED_TRACE(extraction ? "extraction" : "insertion");
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    std::filesystem::remove_all(path("d"));
    std::filesystem::create_directories(path("d/sub"));
    auto run =
        extraction
            ? start_held(testing_support::corvain, {"source", "d/sub/out", "1", "5"}, "pwrite", 1)
            : start_held(testing_support::tamsel, {"d/sub/out", "source", "1"}, "pwrite", 1);
    ASSERT_TRUE(held(run));
    std::filesystem::rename(path("d/sub"), path("d/moved"));
    std::filesystem::create_directory(path("d/sub"));
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(result.out, extraction ? extracted : inserted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("d/moved/out"),
              extraction ? std::string("12345") : std::string(1, '\0') + "0123456789");
    EXPECT_FALSE(exists("d/sub/out"));
  }
}

// A symbolic link planted under a new destination's name just after the run found nothing
// there is followed only where the kernel would follow it for the run: in a sticky folder that
// every user may write to, only a link of the run's user or of the folder's owner, while
// fs.protected_symlinks is on (the shim shows the run that setting). Refused, the run makes
// no file anywhere. The run is held just after its open found no file, and the link planted,
// owned by another user: root's to do.
TEST_F(MadeFileRace, LinkPlantedAsTheRunStartsIsFollowedOnlyAsTheKernelWould) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files: the kernel's own open follows the link");
  constexpr uid_t other_user = 65534;
  constexpr uid_t folder_owner = 65533;
  struct Planted {
    std::string what;
    mode_t folder_mode;
    uid_t link_owner;
    std::string protection;  // fs.protected_symlinks
    bool followed;
  };
  const std::vector<Planted> cases{
      {.what = "another user's link in a sticky folder",
       .folder_mode = 01777,
       .link_owner = other_user,
       .protection = "1",
       .followed = false},
      {.what = "the same with the protection off",
       .folder_mode = 01777,
       .link_owner = other_user,
       .protection = "0",
       .followed = true},
      {.what = "the folder owner's link",
       .folder_mode = 01777,
       .link_owner = folder_owner,
       .protection = "1",
       .followed = true},
      {.what = "another user's link in a folder that is not sticky",
       .folder_mode = 0777,
       .link_owner = other_user,
       .protection = "1",
       .followed = true},
  };
  write("source", "0123456789");
  std::filesystem::create_directory(path("victim"));
  for (const Planted& c : cases) {
    for (const bool extraction : {true, false}) {
      SCOPED_TRACE(c.what + (extraction ? ", extraction" : ", insertion"));
      std::filesystem::remove_all(path("hold"));
      std::filesystem::create_directory(path("hold"));
      std::filesystem::remove_all(path("sticky"));
      std::filesystem::remove(path("victim/planted"));
      std::filesystem::create_directory(path("sticky"));
      ASSERT_EQ(::chmod(path("sticky").c_str(), c.folder_mode), 0);
      if (::chown(path("sticky").c_str(), folder_owner, folder_owner) != 0) {
        GTEST_SKIP() << "giving files to other users needs root";
      }
      std::filesystem::remove_all(path("system"));
      std::filesystem::create_directories(path("system/proc/sys/fs"));
      write("system/proc/sys/fs/protected_symlinks", c.protection + "\n");
      const std::vector<std::string> shown{
          fault_protocol::setting(fault_protocol::variable::system_files, path("system"))};
      auto run = extraction
                     ? start_held(testing_support::corvain, {"source", "sticky/out", "1", "5"},
                                  std::string(fault_protocol::missing_to_write), 1, shown)
                     : start_held(testing_support::tamsel, {"sticky/out", "source", "1"},
                                  std::string(fault_protocol::missing_to_write), 1, shown);
      ASSERT_TRUE(held(run));
      std::filesystem::create_symlink("../victim/planted", path("sticky/out"));
      ASSERT_EQ(::lchown(path("sticky/out").c_str(), c.link_owner, c.link_owner), 0);
      let_go();
      const Outcome result = run.get();
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(std::filesystem::is_symlink(path("sticky/out")));
      if (!c.followed) {
        EXPECT_EQ(result.out, testing_support::lines::cannot_create);
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(exists("victim/planted"));
        continue;
      }
      EXPECT_EQ(result.out, extraction ? extracted : inserted);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(read("victim/planted"),
                extraction ? std::string("12345") : std::string(1, '\0') + "0123456789");
    }
  }
}

// A FIFO under a new destination's name is never opened, as nothing but a regular file is
// written at an offset there: opening it would release a reader waiting on it with nothing
// to read. Put there before the run's first write, the name stays the FIFO's, and the
// insertion fails; renamed over the file the run has just named, the run goes on in its own
// file. The FIFO is watched for an open for writing, with a reader of its own so that such an
// open would succeed.
TEST_F(MadeFileRace, FifoPutUnderTheNameIsNeverOpened) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files: the run makes its file with its name");
  struct Put {
    std::string what;
    std::string program;
    std::vector<std::string> arguments;
    std::string call;  // held at its first
    std::string out;
  };
  const std::vector<Put> cases{
      {.what = "a FIFO found under a new target's name",
       .program = testing_support::tamsel,
       .arguments = {"new", "source", "1"},
       .call = "pwrite",
       .out = testing_support::lines::inserting + testing_support::lines::write_error},
      {.what = "a FIFO renamed over the file just named",
       .program = testing_support::corvain,
       .arguments = {"source", "new", "1", "5"},
       .call = std::string(fault_protocol::linked),
       .out = extracted},
  };
  write("source", "0123456789");
  for (const Put& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    std::filesystem::remove(path("new"));
    auto run = start_held(c.program, c.arguments, c.call, 1);
    ASSERT_TRUE(held(run));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    const bytecopy::UniqueHandle reader(
        ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const bytecopy::UniqueHandle watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(reader.is_open());
    ASSERT_TRUE(watch.is_open());
    ASSERT_GE(::inotify_add_watch(watch.get(), path("fifo").c_str(), IN_CLOSE_WRITE), 0);
    std::filesystem::rename(path("fifo"), path("new"));
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.out == extracted ? 0 : 1);
    EXPECT_EQ(result.err, "");
    std::array<char, 4096> events{};
    EXPECT_EQ(::read(watch.get(), events.data(), events.size()), -1);
    EXPECT_EQ(errno, EAGAIN);
    char byte = 0;
    EXPECT_LE(::read(reader.get(), &byte, 1), 0);
    EXPECT_EQ(std::filesystem::status(path("new")).type(), std::filesystem::file_type::fifo);
  }
}

// A new destination takes its name with the kernel's first copy into it: a run that fails
// at a later one leaves the bytes copied before, under the name, as the buffered loop does.
TEST_F(MadeFileFault, FailedKernelCopyLeavesTheBytesCopiedUnderTheName) {
  SKIP_FOR_PORTABLE_TOOLS("no kernel copy");
  constexpr std::size_t step = 65536;  // the most one kernel copy moves here
  const std::string source = testing_support::pattern(4 * step, 47);
  write("source", source);
  const Outcome result = run_failing(testing_support::corvain, {"source", "new", "0", "-1"},
                                     {.point = "blocktools/copy_file_range",
                                      .call = 3,
                                      .error = EIO,
                                      .offset = 0,
                                      .line = write_error,
                                      .copy_limit = step});
  EXPECT_EQ(result.out, extracting + write_error);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(testing_support::difference(read("new"), source.substr(0, 2 * step)), "");
}

// A system that refuses to link the unnamed file (a sandbox's filter, say) has the run make
// the file with its name instead, and write its bytes there.
TEST_F(MadeFileFault, RefusedLinkMakesTheFileWithItsName) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files: the run makes its file with its name");
  const std::string source = testing_support::pattern(2 * buffer_size + 9, 44);
  write("source", source);
  struct Refused {
    std::string program;
    std::vector<std::string> arguments;
    std::string out;
    std::string expected;
  };
  const std::vector<Refused> cases{
      {.program = testing_support::corvain,
       .arguments = {"source", "new", "3", "-1"},
       .out = extracting,
       .expected = source.substr(3)},
      {.program = testing_support::corvain,
       .arguments = {"source", "new", "0", "0"},
       .out = extracted,
       .expected = ""},
      {.program = testing_support::tamsel,
       .arguments = {"new", "source", "5"},
       .out = testing_support::lines::inserted,
       .expected = std::string(5, '\0') + source},
  };
  for (const int error : {EPERM, ENOSYS}) {
    for (const Refused& c : cases) {
      SCOPED_TRACE(c.program + " " + c.arguments[2] + ", errno " + std::to_string(error));
      std::filesystem::remove(path("new"));
      std::filesystem::remove(path("fired"));
      testing_support::Invocation invocation = in_folder(c.arguments);
      invocation.environment = {
          FAULT_PRELOAD,
          fault_protocol::failing({{.name = "blocktools/linkat", .call = 0, .error = error}}),
          fault_protocol::setting(fault_protocol::variable::fired, path("fired"))};
      const Outcome result = testing_support::run(c.program, invocation);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(testing_support::difference(read("new"), c.expected), "");
      EXPECT_EQ(read("fired"), "blocktools/linkat\n");
    }
  }
}

TEST_F(MadeFileFault, MissingTargetIsNotCreatedWhenSourceFails) {
  write("source", "xy");
  const Outcome result = run_failing(
      testing_support::tamsel, {"target", "source", "0"},
      {.point = "posix/io/oc/open", .call = 1, .error = EACCES, .offset = 0, .line = cannot_open});
  EXPECT_EQ(result.out, cannot_open);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("target"));
}

}  // namespace
