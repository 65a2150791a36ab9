// Another process changes a file while a run works on it, or a second run meets the first on
// one name. The run is held at the call where that hurts most, the change is made, and the
// run goes on: only the block may change, and the exit status says what happened.
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "hold.h"
#include "lines.h"
#include "protocol.h"
#include "scratch.h"
#include "sizes.h"

namespace {

using testing_support::mib;

using testing_support::lines::extracted;
using testing_support::lines::extracting;
using testing_support::lines::inserted;

using testing_support::Outcome;

class Race : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
    SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
    std::filesystem::create_directory(path("hold"));
  }

  // Starts `program`, held before the `number`-th call of `call` (as the shim names it).
  std::future<Outcome> start_held(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& call, int number,
                                  const std::vector<std::string>& environment = {}) const {
    return start_held(program, in_folder(arguments), call, number, environment);
  }
  std::future<Outcome> start_held(const std::string& program,
                                  testing_support::Invocation invocation, const std::string& call,
                                  int number,
                                  const std::vector<std::string>& environment = {}) const {
    invocation.environment = {FAULT_PRELOAD, testing_support::hold_at(call, number, path("hold"))};
    invocation.environment.insert(invocation.environment.end(), environment.begin(),
                                  environment.end());
    return std::async(std::launch::async,
                      [program, invocation] { return testing_support::run(program, invocation); });
  }

  // Waits until the run started by start_held is held; false if it ended without getting
  // there.
  bool held(std::future<Outcome>& run) const {
    return testing_support::wait_until_held(path("hold"), [&run] {
      return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  }

  void let_go() const { testing_support::let_go(path("hold")); }
};

// The source's length when it was opened is no guide to where it ends: cut short while the
// run is held before it looks for its data (first, after its first extent, or between the
// two looks at its length around the last hole), or in the middle of a kernel copy, the
// source ends the copy at its new end. A run one byte at a time would copy exactly that.
TEST_F(Race, SourceCutShortEndsTheCopyWhereItEndsNow) {
  struct Cut {
    std::string call;    // the call that is held
    int number;          // which of its calls
    std::size_t length;  // the source's length from then on
  };
  const std::vector<testing_support::Extent> data{{0, testing_support::pattern(65536, 41)},
                                                  {mib, testing_support::pattern(65536, 42)}};
  const std::string source = testing_support::sparse_bytes(2 * mib, data);
  const std::string target = testing_support::pattern(3 * mib, 43);
  constexpr std::size_t at = 1001;
  const std::vector<Cut> cuts{
      {.call = "seek_data", .number = 1, .length = 100},
      {.call = "seek_data", .number = 2, .length = 300000},
      // The last hole's look for data: after its data's two extents and the look that finds
      // none follows.
      {.call = "seek_data", .number = 4, .length = 3 * mib / 2},
      {.call = "copy_file_range", .number = 1, .length = 100},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.call + " " + std::to_string(cut.number));
    for (const bool extraction : {true, false}) {
      // Only the extraction, from a block boundary to a new file, copies by the kernel.
      if (cut.call == "copy_file_range" && (!extraction || testing_support::portable_tools)) {
        continue;
      }
      std::filesystem::remove_all(path("hold"));
      std::filesystem::create_directory(path("hold"));
      testing_support::write_sparse(path("source"), 2 * mib, data);
      std::filesystem::remove(path("block"));
      write("target", target);
      auto run =
          extraction
              ? start_held(testing_support::corvain,
                           {"source", "block", "0", std::to_string(2 * mib)}, cut.call, cut.number)
              : start_held(testing_support::tamsel, {"target", "source", std::to_string(at)},
                           cut.call, cut.number);
      ASSERT_TRUE(held(run));
      std::filesystem::resize_file(path("source"), cut.length);
      let_go();
      const Outcome result = run.get();
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0);
      const std::string copied = source.substr(0, cut.length);
      if (extraction) {
        // Short of its count: no completion line, and nothing past the source's end.
        EXPECT_EQ(result.out, extracting);
        EXPECT_EQ(testing_support::difference(read("block"), copied), "");
      } else {
        EXPECT_EQ(result.out, inserted);
        std::string expected = target;
        expected.replace(at, copied.size(), copied);
        EXPECT_EQ(testing_support::difference(read("target"), expected), "");
      }
    }
  }
}

// A source that grows during the run gives no byte past the length it had when the run
// opened it: a source that is the destination under a name the same-file check can't see
// (an overlay's layers, a FUSE mount) would otherwise feed the run for as long as it writes.
// The run is held after its first read, and the source lengthened.
TEST_F(Race, LengthenedSourceGivesNoBytePastItsFirstLength) {
  const std::string source = testing_support::pattern(3 * mib, 44);
  const std::string target = testing_support::pattern(mib, 45);
  constexpr std::size_t at = 1001;  // off a block boundary: the buffered loop
  for (const bool extraction : {true, false}) {
    SCOPED_TRACE(extraction ? "extraction" : "insertion");
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    write("source", source);
    write("target", target);
    auto run = extraction ? start_held(testing_support::corvain,
                                       {"source", "target", std::to_string(at), "-1"}, "pwrite", 1)
                          : start_held(testing_support::tamsel,
                                       {"target", "source", std::to_string(at)}, "pwrite", 1);
    ASSERT_TRUE(held(run));
    {
      std::ofstream more(path("source"), std::ios::binary | std::ios::app);
      more << testing_support::pattern(2 * mib, 46);
    }
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    if (extraction) {
      // The source ended before the count: no completion line.
      EXPECT_EQ(result.out, extracting);
      EXPECT_EQ(testing_support::difference(read("target"), source.substr(at)), "");
    } else {
      EXPECT_EQ(result.out, inserted);
      std::string expected = target;
      testing_support::place(expected, at, source);
      EXPECT_EQ(testing_support::difference(read("target"), expected), "");
    }
  }
}

// A run that fails after it made its destination leaves no file, and takes none from a
// program that makes one of that name meanwhile, whatever that program writes into it, or
// none: the failing run is held at the read that fails, the other program runs, and the
// failing run goes on.
TEST_F(Race, FailedRunTakesNoFileAnotherProgramMade) {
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
TEST_F(Race, NameTakenDuringTheRunIsLeftToItsFileOrTakesTheBlock) {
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
TEST_F(Race, NameTakenByTheSourceIsRefused) {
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

// Runs that each insert a piece of an image: one whose piece ends in a hole on a block
// boundary gives back the space of that block only within its own piece, never bytes that
// another run has written just before it. The run is held before it writes its piece's last
// byte (a piece shorter than a block, whose zeros are written as they are), or before it
// looks for its source's data (a piece of two blocks, which the other run cuts to the short
// one meanwhile), and the other piece written.
TEST_F(Race, HoleAtTheBlocksEndFreesNothingBeforeTheBlock) {
  struct Piece {
    std::size_t size;  // of the hole inserted
    std::string call;  // held before its first
  };
  const std::string piece = testing_support::pattern(1808, 49);
  for (const Piece& p :
       {Piece{.size = 2288, .call = "pwrite"}, Piece{.size = 8192, .call = "seek_data"}}) {
    SCOPED_TRACE(std::to_string(p.size) + " bytes, held before " + p.call);
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    testing_support::write_sparse(path("hole"), p.size, {});
    write("image", "");
    auto run = start_held(testing_support::tamsel, {"image", "hole", "10000"}, p.call, 1);
    ASSERT_TRUE(held(run));
    std::filesystem::resize_file(path("hole"), 2288);
    {
      std::fstream image(path("image"), std::ios::binary | std::ios::in | std::ios::out);
      image.seekp(8192);
      image.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    let_go();
    const Outcome result = run.get();
    EXPECT_EQ(result.out, inserted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testing_support::difference(
                  read("image"), std::string(8192, '\0') + piece + std::string(2288, '\0')),
              "");
  }
}

// Another run zeroing the target's bytes where a hole of the source goes can turn the data
// found there into a hole before the run looks for where that data ends: the run finds
// nothing left to zero there, and goes on. The run is held before its first look for a hole,
// in the target's data at the block's start, and that data punched out.
TEST_F(Race, TargetDataTurnedIntoAHoleMeanwhileIsLeftSo) {
  constexpr std::size_t hole = 65536;  // a multiple of any file system's block
  const std::vector<testing_support::Extent> data{{hole, testing_support::pattern(100, 50)}};
  const std::string source = testing_support::sparse_bytes(hole + 100, data);
  testing_support::write_sparse(path("source"), source.size(), data);
  const std::string target = testing_support::pattern(4 * hole, 51);
  write("target", target);
  auto run = start_held(testing_support::tamsel, {"target", "source", std::to_string(hole)},
                        "seek_hole", 1);
  ASSERT_TRUE(held(run));
  bool punched = false;
  {
    // Punched, and seen there: on a file system that reports no holes, the run would have
    // been held at its look in the source instead, and the case would prove nothing.
    const bytecopy::UniqueHandle file(::open(path("target").c_str(), O_WRONLY | O_CLOEXEC));
    punched =
        file.is_open() &&
        ::fallocate(file.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, hole, hole) == 0 &&
        ::lseek(file.get(), hole, SEEK_HOLE) == static_cast<off_t>(hole);
  }
  let_go();
  const Outcome result = run.get();
  if (!punched) {
    GTEST_SKIP() << "the scratch folder's file system punches or reports no holes";
  }
  EXPECT_EQ(result.out, inserted);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::string expected = target;
  testing_support::place(expected, hole, source);
  EXPECT_EQ(testing_support::difference(read("target"), expected), "");
}

// A destination removed just after the run opened it (another run taking away the file it
// had made, say) is looked for again: the run makes it anew, and its bytes are not written
// into the removed file, where they would be lost.
TEST_F(Race, DestinationRemovedWhileOpenedIsMadeAgain) {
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
TEST_F(Race, FolderRenamedDuringTheRunKeepsTheFile) {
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
TEST_F(Race, LinkPlantedAsTheRunStartsIsFollowedOnlyAsTheKernelWould) {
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
TEST_F(Race, FifoPutUnderTheNameIsNeverOpened) {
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

}  // namespace
