/*
 * Checks that block copies deliver exact bytes, first by calling copy_block in this process, then
 * by running the corvain and tamsel tools as programs. The in-process tests write a source and a
 * target, pass both descriptors with a FileKind describing each, and compare the CopyEnd and the
 * bytes read back with a result built by std::string operations. The tool tests choose sources on
 * which a kernel copy may fail or may share blocks: another file system, /proc and XFS. There
 * corvain extracts a block to a file and, except for /proc, tamsel inserts one into a target.
 */
#include "bytecopy/copy.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bytecopy/file_descriptor.h"
#include "disk.h"
#include "scratch.h"

namespace {

using bytecopy::buffer_size;
using bytecopy::CopyEnd;
using testing_support::corvain;
using testing_support::Outcome;
using testing_support::tamsel;

// One source length with the block asked of it. The offset may lie past the end, and an absent
// count means everything up to the source's end.
struct SizeCase {
  std::size_t source_size;
  std::uint64_t offset;
  std::optional<std::uint64_t> count;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it instead of
// dumping raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.source_size << "-byte source from " << c.offset << ", count "
      << (c.count ? std::to_string(*c.count) : "none");
}

class CopySizes : public testing_support::Scratch, public ::testing::WithParamInterface<SizeCase> {
 protected:
  // The returned descriptor owns the open file. The mode would matter only with O_CREAT, which
  // neither caller passes, so both files must exist already.
  bytecopy::FileDescriptor open_file(const std::string& name, int flags) const {
    return bytecopy::FileDescriptor(::open(path(name).c_str(), flags | O_CLOEXEC, 0644));
  }
};

// Both the kernel's copy (block-aligned offsets) and the buffered loop (unaligned ones)
// give what a byte-at-a-time copy gives, at and around the buffer's size.
TEST_P(CopySizes, MatchesByteAtATimeModel) {
  SKIP_FOR_WINDOWS_TOOLS("the copy loop is tested in this process, which is no Windows program");
  const SizeCase& c = GetParam();
  const std::string source = testing_support::pattern(c.source_size, 3);
  write("source", source);
  write("target", std::string(16, '.'));
  // The same regular file is read both times; only the FileKind handed to copy_block differs.
  for (const bool to_stream : {false, true}) {
    SCOPED_TRACE(to_stream ? "read in order" : "read at offsets");
    write("target", std::string(16, '.'));
    const auto in = open_file("source", O_RDONLY);
    const auto out = open_file("target", O_WRONLY);
    // Even offsets such as 4096 go to 8192, so both sides are multiples of 4096. Odd offsets 1 and
    // 5 go to 3, so neither side is.
    const std::uint64_t at = c.offset % 2 == 0 ? 8192 : 3;
    const bytecopy::FileKind regular{true, true, 4096, source.size()};
    const bytecopy::FileKind stream{false, false, 1, 0};
    const CopyEnd end = bytecopy::copy_block({in.get(), c.offset, to_stream ? stream : regular},
                                             {out.get(), at, regular}, c.count);

    // Clamping keeps the subtraction below from wrapping and substr from throwing. For 100 bytes
    // from offset 200, start is 100, left is 0 and nothing is copied.
    const std::uint64_t start = std::min<std::uint64_t>(c.offset, source.size());
    const std::uint64_t left = source.size() - start;
    const std::uint64_t copied = std::min(left, c.count.value_or(left));
    // A count that exactly uses up the source still counts as reached: from 4096 in buffer_size +
    // 4096 bytes, buffer_size is reached, while buffer_size + 1 ends with the source. A count of 0
    // is reached at once.
    const bool reached = c.count && *c.count <= left;
    EXPECT_EQ(end, reached ? CopyEnd::count_reached : CopyEnd::source_ended);

    std::string expected(16, '.');
    // An empty copy must leave the 16 dots alone and not lengthen the target. Otherwise a copy to
    // 8192 leaves a gap, bytes 16 to 8191, that reads as zeros.
    if (copied > 0) {
      expected.resize(std::max<std::size_t>(expected.size(), at), '\0');
      expected.replace(at, copied, source.substr(start, copied));
    }
    EXPECT_EQ(testing_support::difference(read("target"), expected), "");
  }
}

INSTANTIATE_TEST_SUITE_P(AroundBufferSize, CopySizes,
                         ::testing::Values(SizeCase{buffer_size - 1, 0, std::nullopt},
                                           SizeCase{buffer_size, 0, std::nullopt},
                                           SizeCase{buffer_size + 1, 0, std::nullopt},
                                           SizeCase{3 * buffer_size + 1, 1, std::nullopt},
                                           SizeCase{3 * buffer_size, 4096, buffer_size - 1},
                                           SizeCase{3 * buffer_size, 4096, buffer_size},
                                           SizeCase{3 * buffer_size, 4096, buffer_size + 1},
                                           SizeCase{3 * buffer_size, 1, buffer_size - 1},
                                           SizeCase{3 * buffer_size, 1, buffer_size},
                                           SizeCase{3 * buffer_size, 1, buffer_size + 1},
                                           SizeCase{buffer_size + 4096, 4096, buffer_size},
                                           SizeCase{buffer_size + 4096, 4096, buffer_size + 1},
                                           SizeCase{buffer_size + 5, 5, buffer_size + 1},
                                           SizeCase{100, 200, 7}, SizeCase{100, 0, 0}));

class CopyInPlace : public testing_support::Scratch {};

// Over bytes the destination holds, near and across its block boundaries, only the block
// changes.
TEST_F(CopyInPlace, OnlyTheBlockChanges) {
  SKIP_FOR_WINDOWS_TOOLS("the copy loop is tested in this process, which is no Windows program");
  const std::string target = testing_support::pattern(3 * buffer_size, 61);
  const std::string source = testing_support::pattern(2 * buffer_size, 62);
  write("source", source);
  // Neither open truncates, so target bytes outside the block must survive. The target is written
  // afresh for each pair because the previous copy changed it.
  for (const std::uint64_t at : {1U, 4095U, 4096U, 4097U}) {
    // Some pairs end exactly on a boundary: 4095 bytes at 1, or 1 byte at 4095, stop at 4096.
    for (const std::uint64_t count :
         {1UL, 4094UL, 4095UL, 4096UL, buffer_size + 1, 2 * buffer_size}) {
      SCOPED_TRACE("at " + std::to_string(at) + ", count " + std::to_string(count));
      write("target", target);
      const bytecopy::FileDescriptor in(::open(path("source").c_str(), O_RDONLY | O_CLOEXEC));
      const bytecopy::FileDescriptor out(::open(path("target").c_str(), O_WRONLY | O_CLOEXEC));
      const bytecopy::FileKind regular_source{true, true, 4096, source.size()};
      const bytecopy::FileKind regular_target{true, true, 4096, target.size()};
      // Reading starts at 7, so the largest count, 2 * buffer_size, asks for 7 bytes more than are
      // left and ends with the source.
      EXPECT_EQ(bytecopy::copy_block({in.get(), 7, regular_source}, {out.get(), at, regular_target},
                                     count),
                count <= source.size() - 7 ? CopyEnd::count_reached : CopyEnd::source_ended);
      std::string expected = target;
      const std::uint64_t copied = std::min<std::uint64_t>(count, source.size() - 7);
      expected.replace(at, copied, source.substr(7, copied));
      EXPECT_EQ(testing_support::difference(read("target"), expected), "");
    }
  }
}

class CopyFallback : public testing_support::Scratch {};

TEST_F(CopyFallback, SourceOnAnotherFileSystem) {
  const std::filesystem::path shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) {
    GTEST_SKIP() << "no /dev/shm";
  }
  const std::string bytes = testing_support::pattern(2 * buffer_size + 3, 5);
  // This file lies outside the scratch folder, so the test removes it itself; the process id keeps
  // simultaneous runs apart.
  const std::string elsewhere = (shm / ("blocktools-" + std::to_string(::getpid()))).string();
  {
    // The inner scope closes the stream, flushing its bytes before the tool opens the file.
    std::ofstream file(elsewhere, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const Outcome extracted = run_args(corvain, {elsewhere, "block", "4096", "-1"});
  write("target", "");
  const Outcome inserted = run_args(tamsel, {"target", elsewhere, "0"});
  std::filesystem::remove(elsewhere);
  // A count of -1 runs to the source's end, so no completion line follows.
  EXPECT_EQ(extracted.out, "\nExtrayendo bytes...");
  EXPECT_EQ(testing_support::difference(read("block"), bytes.substr(4096)), "");
  EXPECT_EQ(inserted.out, "\nInsertando bytes...\nFinalizada la inserción");
  EXPECT_EQ(testing_support::difference(read("target"), bytes), "");
}

TEST_F(CopyFallback, SourceInProc) {
  SKIP_FOR_WINDOWS_TOOLS("no /proc");
  // The kernel can't copy from a file whose size it doesn't know; this one holds the
  // tool's own command line.
  const Outcome result = run_args(corvain, {"/proc/self/cmdline", "block", "0", "-1"});
  EXPECT_EQ(result.out, "\nExtrayendo bytes...");
  using namespace std::string_literals;
  // Each argument in cmdline ends with a NUL, and the s suffix keeps those NULs in the string. The
  // literal is split before "0" because "\00" would be read as one octal escape, losing a
  // character.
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
  // After the insertion at 4096, this byte must appear as byte 4096 of the image, with the first
  // 4096 bytes untouched.
  edited[0] = 'X';
  {
    std::ofstream file(mountpoint + "/block", std::ios::binary);
    file.write(edited.data(), static_cast<std::streamsize>(edited.size()));
  }
  const Outcome inserted = run_args(tamsel, {mountpoint + "/image", mountpoint + "/block", "4096"});
  // Read before unmounting, since the image is reachable only while the file system is mounted.
  const std::string after = read("xfs/image");
  ::umount(mountpoint.c_str());
  EXPECT_EQ(extracted.out, "\nExtrayendo bytes...");
  EXPECT_EQ(inserted.out, "\nInsertando bytes...\nFinalizada la inserción");
  EXPECT_EQ(testing_support::difference(after, bytes.substr(0, 4096) + edited), "");
}

}  // namespace
