#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bytecopy/buffer.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

namespace lines = testing_support::lines;

using bytecopy::buffer_size;
using testing_support::corvain;
using testing_support::Outcome;
using testing_support::tamsel;

class CopyFallback : public testing_support::Scratch {};

TEST_F(CopyFallback, SourceOnAnotherFileSystem) {
  const std::filesystem::path shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) {
    GTEST_SKIP() << "no /dev/shm";
  }
  const std::string bytes = testing_support::pattern(2 * buffer_size + 3, 5);
  const std::string elsewhere = (shm / ("blocktools-" + std::to_string(::getpid()))).string();
  {
    std::ofstream file(elsewhere, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const Outcome extracted = run_args(corvain, {elsewhere, "block", "4096", "-1"});
  write("target", "");
  const Outcome inserted = run_args(tamsel, {"target", elsewhere, "0"});
  std::filesystem::remove(elsewhere);
  EXPECT_EQ(extracted.out, lines::extracting);
  EXPECT_EQ(testing_support::difference(read("block"), bytes.substr(4096)), "");
  EXPECT_EQ(inserted.out, lines::inserted);
  EXPECT_EQ(testing_support::difference(read("target"), bytes), "");
}

TEST_F(CopyFallback, SourceInProc) {
  SKIP_FOR_WINDOWS_TOOLS("no /proc");
  // The kernel can't copy from a file whose size it doesn't know; this one holds the
  // tool's own command line.
  const Outcome result = run_args(corvain, {"/proc/self/cmdline", "block", "0", "-1"});
  EXPECT_EQ(result.out, lines::extracting);
  using namespace std::string_literals;
  EXPECT_EQ(read("block"), corvain + "\0/proc/self/cmdline\0block\0"s + "0\0-1\0"s);
}

// On a file system that shares extents, aligned blocks are cloned; the bytes must still
// be exact. Needs root, mkfs.xfs and loop devices.
TEST_F(CopyFallback, ClonedBlocksOnXfs) {
  SKIP_FOR_WINDOWS_TOOLS("no block cloning");
  const std::string image = path("xfs.img");
  const std::string mountpoint = path("xfs");
  if (!testing_support::mount_xfs(image, mountpoint, 300U << 20U)) {
    GTEST_SKIP() << "can't make and mount an XFS image here";
  }
  const std::string bytes = testing_support::pattern(3 * buffer_size + 4096, 9);
  {
    std::ofstream file(mountpoint + "/image", std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const Outcome extracted =
      run_args(corvain, {mountpoint + "/image", mountpoint + "/block", "4096", "-1"});
  std::string edited = bytes.substr(4096);
  edited[0] = 'X';
  {
    std::ofstream file(mountpoint + "/block", std::ios::binary);
    file.write(edited.data(), static_cast<std::streamsize>(edited.size()));
  }
  const Outcome inserted = run_args(tamsel, {mountpoint + "/image", mountpoint + "/block", "4096"});
  const std::string after = read("xfs/image");
  ::umount(mountpoint.c_str());
  EXPECT_EQ(extracted.out, lines::extracting);
  EXPECT_EQ(inserted.out, lines::inserted);
  EXPECT_EQ(testing_support::difference(after, bytes.substr(0, 4096) + edited), "");
}

}  // namespace
