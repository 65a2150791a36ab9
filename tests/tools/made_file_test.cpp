// What others see of a file that a run makes (bytecopy/open_file.h): it is written and
// closed under its name, as a shell's redirection makes one, and it is made even where the
// system's way of naming an unnamed file can't be trusted; a run that fails before it has
// written a byte into it takes it away again, where it can be sure that no other program has
// it; a link that leads nowhere makes the file it leads to.
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::cannot_position;
using testing_support::lines::extracting;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;
using testing_support::lines::write_error;

using testing_support::corvain;
using testing_support::Invocation;
using testing_support::Outcome;
using testing_support::tamsel;

class Naming : public testing_support::Scratch {};
class MadeFile : public testing_support::Scratch {};

// The names under which files of the folder were closed after writing, in order.
std::vector<std::string> closed_after_writing(int watch) {
  std::vector<std::string> names;
  alignas(inotify_event) char events[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t got = ::read(watch, events, sizeof events);
    if (got <= 0) {
      return names;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_CLOSE_WRITE) != 0 && event->len > 0) {
        names.emplace_back(event->name);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// A watcher of the folder (a build watcher, an upload folder) sees the made file closed
// under its name, last.
TEST_F(Naming, MadeFileIsClosedUnderItsName) {
  SKIP_FOR_WINDOWS_TOOLS("no inotify");
  write("source", testing_support::pattern(10000, 93));
  const std::vector<std::pair<const std::string&, std::vector<std::string>>> cases{
      {corvain, {"source", "out", "3", "5000"}},
      {corvain, {"source", "out", "0", "0"}},
      {tamsel, {"out", "source", "7"}},
  };
  for (const auto& [program, arguments] : cases) {
    SCOPED_TRACE(program + " " + arguments[2]);
    std::filesystem::remove(path("out"));
    const bytecopy::UniqueHandle watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.is_open());
    ASSERT_GE(::inotify_add_watch(watch.get(), path("").c_str(), IN_CLOSE_WRITE), 0);
    const Outcome result = run_args(program, arguments);
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> names = closed_after_writing(watch.get());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "out");
  }
}

// A /proc that is not the kernel's, with a self/fd folder: the unnamed file's link through
// it would fail or name another file, and the run makes its file with its name instead,
// through a symbolic link that leads nowhere too.
TEST_F(Naming, ProcOfAnotherFileSystemIsNotUsedToNameTheFile) {
  SKIP_FOR_WINDOWS_TOOLS("no /proc");
  SKIP_FOR_EMULATED_TOOLS("the emulator itself reads /proc");
  SKIP_FOR_ADDRESS_SANITIZER("the address sanitizer's runtime reads /proc");
  BLOCKTOOLS_SKIP_IF(::geteuid() != 0 || std::system("unshare --mount true 2>/dev/null") != 0, "",
                     "a mount namespace needs root and unshare");
  write("source", "0123456789");
  std::filesystem::create_directory(path("sub"));
  std::filesystem::create_symlink("sub/new", path("soft"));
  struct Making {
    const std::string& program;
    std::vector<std::string> arguments;
    std::string made;
  };
  const std::vector<Making> cases{
      {.program = corvain, .arguments = {"source", "new", "2", "5"}, .made = "new"},
      {.program = tamsel, .arguments = {"new", "source", "2"}, .made = "new"},
      {.program = corvain, .arguments = {"source", "soft", "2", "5"}, .made = "sub/new"},
      {.program = tamsel, .arguments = {"soft", "source", "2"}, .made = "sub/new"},
  };
  for (const auto& [program, arguments, made] : cases) {
    SCOPED_TRACE(program + " " + made);
    std::filesystem::remove(path(made));
    std::string line = "mount -t tmpfs none /proc && mkdir -p /proc/self/fd && exec " +
                       testing_support::shell_command(program);
    for (const std::string& argument : arguments) {
      line += " " + argument;
    }
    const Outcome result =
        testing_support::run("/usr/bin/unshare", in_folder({"--mount", "/bin/sh", "-c", line}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, program == corvain ? testing_support::lines::extracted
                                             : testing_support::lines::inserted);
    EXPECT_EQ(read(made), program == corvain ? "23456" : std::string(2, '\0') + "0123456789");
  }
}

// Its first write fails under a file size limit of 0, or on Windows, which has none, on a
// full disk (a tmpfs, which takes root to mount): there the file is marked to be removed at
// close until that write.
TEST_F(MadeFile, NewTargetIsRemovedWhenItsFirstWriteFails) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files, and a file a failed run made stays");
  write("source", "xy");
  std::optional<testing_support::SmallDisk> disk;
  std::string made = "new";
  if (testing_support::windows_tools) {
    disk.emplace(path("disk"), 64 * 1024);
    if (!disk->mounted()) {
      GTEST_SKIP() << "Windows: no file size limit, and a small disk can't be mounted here";
    }
    disk->fill("filler");
    made = "disk/new";
  }
  Invocation invocation = in_folder({made, "source", "0"});
  if (!disk) {
    invocation.file_size_limit = 0;
  }
  Outcome result = testing_support::run(tamsel, invocation);
  EXPECT_EQ(result.out, inserting + write_error);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists(made));

  invocation.arguments = {"source", made, "0", "2"};
  result = testing_support::run(corvain, invocation);
  EXPECT_EQ(result.out, extracting + write_error);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists(made));
  // Nothing to copy: the empty file is the extraction's result.
  invocation.arguments = {"source", made, "2", "5"};
  result = testing_support::run(corvain, invocation);
  EXPECT_EQ(result.out, extracting);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(exists(made));
}
TEST_F(MadeFile, NewTargetIsRemovedWhenItCannotBePositioned) {
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files, and a file a failed run made stays");
  write("source", "xy");
  for (const std::string offset : {"9223372036854775808", "-1"}) {
    SCOPED_TRACE(offset);
    const Outcome result = run_args(tamsel, {"new", "source", offset});
    EXPECT_EQ(result.out, cannot_position);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists("new"));
  }
  write("empty", "");
  EXPECT_EQ(run_args(tamsel, {"empty", "source", "-1"}).status, 1);
  EXPECT_TRUE(exists("empty"));
}

// A new target in the root folder is made there as anywhere else: unnamed, and gone with the
// run that fails.
TEST_F(MadeFile, NewTargetInTheRootFolderIsRemovedToo) {
  SKIP_FOR_WINDOWS_TOOLS("no root folder of one file system");
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files, and a file a failed run made stays");
  BLOCKTOOLS_SKIP_IF(::access("/", W_OK) != 0, "", "the root folder can't be written here");
  write("source", "xy");
  const std::string name = "/blocktools-test-" + std::to_string(::getpid()) + "-new";
  const Outcome result = run_args(tamsel, {name, "source", "9223372036854775808"});
  const bool left = std::filesystem::exists(std::filesystem::symlink_status(name));
  std::filesystem::remove(name);
  EXPECT_EQ(result.out, cannot_position);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(left);
}

// Without unnamed files a target is made with its name, and nothing keeps another program
// from opening it and writing into it while a failed run removed it: a target the failed run
// made stays, empty, and the run says why it failed.
TEST_F(MadeFile, WithoutUnnamedFilesANewTargetStaysEmpty) {
  if (!testing_support::portable_tools) {
    GTEST_SKIP() << "this build makes unnamed files: NewTargetIsRemovedWhenItCannotBePositioned";
  }
  write("source", "xy");
  const Outcome result = run_args(tamsel, {"new", "source", "-1"});
  EXPECT_EQ(result.out, cannot_position);
  EXPECT_EQ(result.status, 1);
  ASSERT_TRUE(exists("new"));
  EXPECT_EQ(read("new"), "");
}

// A symbolic link that leads nowhere, directly or through another, makes the file it leads
// to, and a run that fails makes none.
TEST_F(MadeFile, LinkThatLeadsNowhereMakesItsTarget) {
  SKIP_FOR_WINDOWS_TOOLS("Wine makes no file through a Unix link that leads nowhere");
  write("source", "xy");
  std::filesystem::create_directory(path("sub"));
  std::filesystem::create_symlink("sub/made", path("soft"));
  std::filesystem::create_symlink("soft", path("chain"));
  std::filesystem::create_symlink(path("sub/other"), path("absolute"));
  // A relative target is read from the link's own folder.
  std::filesystem::create_symlink("made", path("sub/inner"));
  std::filesystem::create_symlink("sub/inner", path("into"));
  for (const auto& [link, made] : {std::pair<std::string, std::string>{"soft", "sub/made"},
                                   {"chain", "sub/made"},
                                   {"absolute", "sub/other"},
                                   {"sub/inner", "sub/made"},
                                   {"into", "sub/made"}}) {
    SCOPED_TRACE(link);
    std::filesystem::remove(path(made));
    if (!testing_support::portable_tools) {
      const Outcome failed = run_args(tamsel, {link, "source", "-1"});
      EXPECT_EQ(failed.out, cannot_position);
      EXPECT_EQ(failed.status, 1);
      EXPECT_FALSE(exists(made));
    }
    const Outcome result = run_args(tamsel, {link, "source", "2"});
    EXPECT_EQ(result.out, inserting + insertion_done);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read(made), std::string("\0\0xy", 4));
    EXPECT_TRUE(std::filesystem::is_symlink(path(link)));
    EXPECT_FALSE(exists("made"));
  }
}

}  // namespace
