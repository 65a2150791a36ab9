#include "disk.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "bytes.h"
#include "run_tool.h"

namespace testing_support {

void write_sparse(const std::string& path, std::uint64_t size, const std::vector<Extent>& extents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const Extent& extent : extents) {
    written = written && ::pwrite(fd, extent.bytes.data(), extent.bytes.size(),
                                  static_cast<off_t>(extent.offset)) ==
                             static_cast<ssize_t>(extent.bytes.size());
  }
  if (fd < 0 || ::close(fd) != 0 || !written) {
    throw std::runtime_error("can't write " + path);
  }
}

std::string sparse_bytes(std::uint64_t size, const std::vector<Extent>& extents) {
  std::string bytes(in_memory(size), '\0');
  for (const Extent& extent : extents) {
    place(bytes, extent.offset, extent.bytes);
  }
  return bytes;
}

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

namespace {

// ioctl's request as the C library declares it: an unsigned long in glibc, an int in musl
// (the kernel reads only the low 32 bits).
template <class Request>
Request request_of(int (*)(int, Request, ...));
using IoctlRequest = decltype(request_of(&::ioctl));

// The space of the extents that the file system maps for the file's bytes, as FIEMAP lists
// them (written, unwritten and not yet placed alike); nothing where it lists none.
std::optional<std::uint64_t> mapped_space(int fd) {
  constexpr std::size_t batch = 64;
  // The map's head, then room for `batch` extents, as the call fills them.
  std::vector<std::uint64_t> storage((sizeof(fiemap) + batch * sizeof(fiemap_extent)) / 8 + 1);
  auto* map = reinterpret_cast<fiemap*>(storage.data());
  std::uint64_t space = 0;
  std::uint64_t start = 0;
  for (;;) {
    std::fill(storage.begin(), storage.end(), 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_extent_count = batch;
    if (::ioctl(fd, static_cast<IoctlRequest>(FS_IOC_FIEMAP), map) != 0) {
      return std::nullopt;
    }
    if (map->fm_mapped_extents == 0) {
      return space;
    }
    for (std::size_t i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      space += extent.fe_length;
      start = extent.fe_logical + extent.fe_length;
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
        return space;
      }
    }
  }
}

}  // namespace

std::uint64_t allocated(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  std::optional<std::uint64_t> space = mapped_space(fd);
  struct stat status {};
  if (!space && ::fstat(fd, &status) == 0) {
    space = static_cast<std::uint64_t>(status.st_blocks) * 512;
  }
  ::close(fd);
  return space.value_or(0);
}

bool copies_keep_holes(const std::string& probe) {
  write_sparse(probe, std::uint64_t{1} << 20U, {});
  return allocated(probe) == 0 && !windows_tools;
}

std::uint64_t data_space(const std::vector<Extent>& extents, std::uint64_t from,
                         std::uint64_t count, std::uint64_t to) {
  std::set<std::uint64_t> blocks;
  for (const Extent& extent : extents) {
    const std::uint64_t start = std::max(extent.offset / space_block * space_block, from);
    const std::uint64_t end = std::min(
        (extent.offset + extent.bytes.size() + space_block - 1) / space_block * space_block,
        from + std::min(count, UINT64_MAX - from));
    for (std::uint64_t at = start; at < end;) {
      const std::uint64_t placed = at - from + to;
      blocks.insert(placed / space_block);
      at += space_block - placed % space_block;
    }
  }
  return blocks.size() * space_block;
}

bool mount_xfs(const std::string& image, const std::string& mountpoint, std::uint64_t size) {
  std::filesystem::create_directories(mountpoint);
  write_sparse(image, size, {});
  return ::geteuid() == 0 && std::system(("mkfs.xfs -q " + image + " 2>/dev/null").c_str()) == 0 &&
         std::system(("mount -o loop " + image + " " + mountpoint + " 2>/dev/null").c_str()) == 0;
}

SmallDisk::SmallDisk(const std::string& mountpoint, std::uint64_t size) : mountpoint_(mountpoint) {
  std::filesystem::create_directories(mountpoint);
  const std::string options = "size=" + std::to_string(size);
  mounted_ =
      ::mount("tmpfs", mountpoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    ::umount2(mountpoint_.c_str(), MNT_DETACH);
  }
}

void SmallDisk::fill(const std::string& name) const {
  const int fd =
      ::open((mountpoint_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::vector<char> zeros(space_block, '\0');
  while (fd >= 0 && ::write(fd, zeros.data(), zeros.size()) > 0) {
  }
  if (fd >= 0) {
    ::close(fd);
  }
}

}  // namespace testing_support
