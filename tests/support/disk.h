// Files on disk for the tests: sparse files, the disk space that files take, and a scratch
// XFS file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

constexpr std::uint64_t space_block = 4096;

// The space a copy that ends in a hole past the destination's end may take beyond its data:
// the block of its last byte, written to lengthen the destination.
constexpr std::uint64_t lengthening_space = space_block;

struct Extent {
  std::uint64_t offset;
  std::string bytes;
};

// Makes the file at `path` `size` bytes long, holding `extents`, written in order, and holes
// elsewhere.
void write_sparse(const std::string& path, std::uint64_t size, const std::vector<Extent>& extents);

// The bytes such a file holds, holes read as zeros.
std::string sparse_bytes(std::uint64_t size, const std::vector<Extent>& extents);

// At most `size` bytes of the file at `path` from `offset` on, without reading the rest: for
// files larger than memory.
std::string bytes_at(const std::string& path, std::uint64_t offset, std::size_t size);

// The disk space that the bytes of the file at `path` take: the extents that the file system
// maps for them (FIEMAP), written or only allocated. The blocks in which the file system
// keeps that map are not counted, as st_blocks counts them: how many it needs depends on
// where the allocator placed the extents, which depends on what else the machine was
// writing. Where no map can be had (tmpfs, which needs no such blocks), st_blocks.
std::uint64_t allocated(const std::string& path);

// Whether the tools' copies keep a source's holes here: this file system keeps them (a file
// of one hole, made as `probe`, takes no space), and the tools are not the Windows build,
// where a source's holes arrive as zeros.
bool copies_keep_holes(const std::string& probe);

// The most disk space that a copy of the source's bytes from `from` on, `count` of them,
// placed at `to`, may take when it keeps the source's holes: every 4096-byte block of the
// copy that shares a byte with a source block holding data.
std::uint64_t data_space(const std::vector<Extent>& extents, std::uint64_t from,
                         std::uint64_t count, std::uint64_t to);

// Makes an XFS file system of `size` bytes in the file `image` and mounts it on the folder
// `mountpoint`; false when that can't be done here (it needs root, mkfs.xfs and loop
// devices).
bool mount_xfs(const std::string& image, const std::string& mountpoint, std::uint64_t size);

// A tmpfs of `size` bytes mounted on the folder `mountpoint` while the object lives: a small
// disk that a run can fill. Mounting needs root.
class SmallDisk {
 public:
  SmallDisk(const std::string& mountpoint, std::uint64_t size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  SmallDisk(SmallDisk&&) = delete;
  SmallDisk& operator=(SmallDisk&&) = delete;

  bool mounted() const { return mounted_; }
  // Writes the file `name` on it until the disk is full.
  void fill(const std::string& name) const;

 private:
  std::string mountpoint_;
  bool mounted_ = false;
};

}  // namespace testing_support
