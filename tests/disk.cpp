#include "disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "bytes.h"

namespace testing_support {

// Extents that overlap end up with the later one's bytes, and one that reaches past `size`
// lengthens the file.
void write_sparse(const std::string& path, std::uint64_t size, const std::vector<Extent>& extents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Lengthening the emptied file makes it one hole; only the writes below put data in it.
  bool written = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const Extent& extent : extents) {
    // After a failure the && skips the remaining writes, and a short write counts as a failure
    // too.
    written = written && ::pwrite(fd, extent.bytes.data(), extent.bytes.size(),
                                  static_cast<off_t>(extent.offset)) ==
                             static_cast<ssize_t>(extent.bytes.size());
  }
  // The close comes before the look at `written`, so the descriptor is released even when a write
  // failed.
  if (fd < 0 || ::close(fd) != 0 || !written) {
    throw std::runtime_error("can't write " + path);
  }
}

// Starts from zeros, which stand for the holes, and lays the extents in the same order as
// write_sparse, so overlaps come out alike.
std::string sparse_bytes(std::uint64_t size, const std::vector<Extent>& extents) {
  std::string bytes(in_memory(size), '\0');
  for (const Extent& extent : extents) {
    place(bytes, extent.offset, extent.bytes);
  }
  return bytes;
}

// Makes one pread and cuts the string to what it gave: 4 bytes asked at offset 8 of a 10-byte file
// give 2, and an offset at or past the end gives an empty string.
std::string bytes_at(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), size, static_cast<off_t>(offset));
  if (fd < 0 || ::close(fd) != 0 || got < 0) {
    throw std::runtime_error("can't read " + path);
  }
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

std::uint64_t allocated(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

// Walks each extent's source blocks and notes the destination blocks they land in. With data at
// 5000, `from` 1, `count` 10000 and `to` 0, the source block 4096 to 8191 lands on 4095 to 8190,
// which touches blocks 0 and 1: 8192 bytes.
std::uint64_t data_space(const std::vector<Extent>& extents, std::uint64_t from,
                         std::uint64_t count, std::uint64_t to) {
  // A set, because neighbouring extents may land in the same block, which must count once.
  std::set<std::uint64_t> blocks;
  for (const Extent& extent : extents) {
    // Rounded down to the source block, but not below `from`, so that `at - from` can't wrap.
    const std::uint64_t start = std::max(extent.offset / space_block * space_block, from);
    // Rounded up to the source block and cut at the range's end. The inner min keeps `from +
    // count` from wrapping when `count` is huge. An extent outside the range gets start >= end and
    // adds nothing.
    const std::uint64_t end = std::min(
        (extent.offset + extent.bytes.size() + space_block - 1) / space_block * space_block,
        from + std::min(count, UINT64_MAX - from));
    for (std::uint64_t at = start; at < end;) {
      const std::uint64_t placed = at - from + to;
      blocks.insert(placed / space_block);
      // Steps to the next block boundary of the destination, not of the source, since the two may
      // be out of step.
      at += space_block - placed % space_block;
    }
  }
  return blocks.size() * space_block;
}

bool mount_xfs(const std::string& image, const std::string& mountpoint, std::uint64_t size) {
  std::filesystem::create_directories(mountpoint);
  write_sparse(image, size, {});
  // Each step runs only if the one before succeeded, so without root no command is started. The
  // folder and the image are left behind even on false, and a mount that succeeds lasts until the
  // caller undoes it.
  return ::geteuid() == 0 && std::system(("mkfs.xfs -q " + image + " 2>/dev/null").c_str()) == 0 &&
         std::system(("mount -o loop " + image + " " + mountpoint + " 2>/dev/null").c_str()) == 0;
}

}  // namespace testing_support
