// Devices as the tools' files. The null device takes any block at any position, and another
// node of it is the same file (made by root). Disks (block devices) as the tools' files and
// as standard output: a disk that standard output writes to is never a side of a copy, the
// tools' lines never reach one, and two device nodes of one disk are one file; these need
// root and a loop device.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::corvain;
using testing_support::Outcome;
using testing_support::tamsel;

using testing_support::lines::extracted;
using testing_support::lines::inserted;

class NullDevice : public testing_support::Scratch {};

// Written from its start and never emptied, or at any position, as a disk file is: the bytes
// are gone, and the run succeeds.
TEST_F(NullDevice, IsADestinationAndATarget) {
  const std::string null_device = testing_support::windows_tools ? "NUL" : "/dev/null";
  write("source", "0123456789");
  struct NullCase {
    const std::string& program;
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::vector<NullCase> cases{
      {.program = corvain, .arguments = {"source", null_device, "2", "5"}, .out = extracted},
      {.program = tamsel, .arguments = {null_device, "source", "0"}, .out = inserted},
      {.program = tamsel, .arguments = {null_device, "source", "5000000000"}, .out = inserted},
  };
  for (const NullCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Outcome result = run_args(c.program, c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("source"), "0123456789");
  }
}

// A second device node made for the null device is the same file, as a disk's two nodes
// are: a character device's identity is its device's, not its node's.
TEST_F(NullDevice, AnotherNodeOfItIsTheSameFile) {
  SKIP_FOR_WINDOWS_TOOLS("no device nodes");
  BLOCKTOOLS_SKIP_IF(::geteuid() != 0, "", "device nodes need root");
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  ASSERT_EQ(::mknod(path("node").c_str(), S_IFCHR | 0600, status.st_rdev), 0);
  const std::vector<std::pair<const std::string&, std::vector<std::string>>> cases{
      {corvain, {"/dev/null", "node", "0", "5"}},
      {tamsel, {"node", "/dev/null", "0"}},
  };
  for (const auto& [program, arguments] : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const Outcome result = run_args(program, arguments);
    EXPECT_EQ(result.out, testing_support::lines::same_file);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

constexpr std::size_t disk_size = std::size_t{64} * 1024;

// A loop device over a file of the scratch folder, holding a pattern.
class Disk : public testing_support::Scratch {
 protected:
  void SetUp() override {
    SKIP_FOR_WINDOWS_TOOLS("no block devices");
    BLOCKTOOLS_SKIP_IF(::geteuid() != 0, "", "loop devices need root");
    bytes_ = testing_support::pattern(disk_size, 91);
    write("image", bytes_);
    std::FILE* attach =
        ::popen(("losetup --find --show " + path("image") + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(attach, nullptr);
    char line[256] = {};
    if (std::fgets(line, sizeof line, attach) != nullptr) {
      device_ = line;
      if (!device_.empty() && device_.back() == '\n') {
        device_.pop_back();
      }
    }
    const int status = ::pclose(attach);
    BLOCKTOOLS_SKIP_IF(status != 0 || device_.empty(), "", "no loop device can be attached");
  }

  void TearDown() override {
    if (!device_.empty()) {
      EXPECT_EQ(std::system(("losetup --detach " + device_).c_str()), 0);
    }
  }

  // What the disk holds now, read through the device.
  std::string on_disk() const {
    std::FILE* file = std::fopen(device_.c_str(), "rb");
    std::string held(disk_size, '\0');
    const std::size_t got = file != nullptr ? std::fread(held.data(), 1, held.size(), file) : 0;
    if (file != nullptr) {
      static_cast<void>(std::fclose(file));
    }
    held.resize(got);
    return held;
  }

  std::string bytes_;
  std::string device_;
};

// The device works as a side of a copy: the cases below are refused for what they are.
TEST_F(Disk, IsReadAndWrittenAtAnOffset) {
  write("block", "NEW BYTES");
  Outcome result = run_args(corvain, {device_, "out", "10", "50"});
  EXPECT_EQ(result.out, extracted);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("out"), bytes_.substr(10, 50));

  result = run_args(tamsel, {device_, "block", "100"});
  EXPECT_EQ(result.out, inserted);
  EXPECT_EQ(result.status, 0);
  std::string expected = bytes_;
  testing_support::place(expected, 100, "NEW BYTES");
  EXPECT_EQ(testing_support::difference(on_disk(), expected), "");
}

// Standard output on the disk, as the destination, the target or the source: refused, and the
// disk keeps every byte, the tool's own line included.
TEST_F(Disk, StandardOutputsDiskIsRefusedAndKeptUnchanged) {
  write("block", testing_support::pattern(100, 92));
  struct Redirected {
    const std::string& program;
    std::vector<std::string> arguments;
    std::string redirection;
  };
  const std::vector<Redirected> cases{
      {.program = corvain, .arguments = {"block", device_, "0", "100"}, .redirection = "> "},
      {.program = corvain, .arguments = {"block", "/dev/stdout", "0", "100"}, .redirection = "> "},
      {.program = tamsel, .arguments = {device_, "block", "0"}, .redirection = "> "},
      {.program = tamsel, .arguments = {device_, "block", "0"}, .redirection = ">> "},
      {.program = corvain, .arguments = {device_, "out", "0", "100"}, .redirection = "> "},
      {.program = corvain, .arguments = {"/dev/stdout", "out", "0", "100"}, .redirection = ">> "},
  };
  for (const Redirected& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + " " + c.redirection);
    const Outcome result =
        testing_support::run_redirected(c.program, c.arguments, c.redirection + device_, path(""));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(testing_support::difference(on_disk(), bytes_), "");
    EXPECT_FALSE(exists("out"));
  }
}

// A run whose files are others, with standard output on the disk: the run is made, and the
// disk gets none of its lines.
TEST_F(Disk, GetsNoLineOfARunOnOtherFiles) {
  write("source", "0123456789");
  const Outcome result = testing_support::run_redirected(corvain, {"source", "out", "2", "5"},
                                                         "> " + device_, path(""));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("out"), "23456");
  EXPECT_EQ(testing_support::difference(on_disk(), bytes_), "");
}

// A second device node made for the same disk is the same file.
TEST_F(Disk, AnotherNodeOfTheSameDiskIsTheSameFile) {
  struct stat status {};
  ASSERT_EQ(::stat(device_.c_str(), &status), 0);
  ASSERT_EQ(::mknod(path("node").c_str(), S_IFBLK | 0600, status.st_rdev), 0);
  const std::vector<std::pair<const std::string&, std::vector<std::string>>> cases{
      {corvain, {device_, "node", "10", "50"}},
      {tamsel, {"node", device_, "0"}},
  };
  for (const auto& [program, arguments] : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const Outcome result = run_args(program, arguments);
    EXPECT_EQ(result.out, testing_support::lines::same_file);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(testing_support::difference(on_disk(), bytes_), "");
  }
}

}  // namespace
