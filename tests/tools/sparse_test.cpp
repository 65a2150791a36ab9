// Copies between regular files keep the source's holes: exact bytes, exact lengths, and no
// more disk space than the data takes; a target's own bytes under a hole become zeros in
// the space they took.
#include "sparse.h"

#include <sys/mount.h>

#include "bytecopy/buffer.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"
#include "sizes.h"

namespace {

using testing_support::lines::extracted;
using testing_support::lines::extracting;
using testing_support::lines::inserted;

using bytecopy::buffer_size;
using testing_support::allocated;
using testing_support::data_space;
using testing_support::difference;
using testing_support::Extent;
using testing_support::in_memory;
using testing_support::lengthening_space;
using testing_support::Outcome;
using testing_support::pattern;
using testing_support::place;
using testing_support::sparse_bytes;
using testing_support::sparse::source_extents;
using testing_support::sparse::source_size;

using testing_support::mib;

class Sparse : public testing_support::sparse::Fixture {};

TEST_F(Sparse, ExtractionKeepsHoles) {
  struct ExtractionCase {
    std::uint64_t offset;
    std::uint64_t count;
  };
  const std::string source = sparse_bytes(source_size, source_extents);
  const std::vector<ExtractionCase> cases{
      {.offset = 0, .count = UINT64_MAX},
      {.offset = 3, .count = UINT64_MAX},
      {.offset = 4096, .count = UINT64_MAX},
      {.offset = 4096, .count = 2 * buffer_size},
      {.offset = 1000, .count = buffer_size},
      {.offset = buffer_size + 200, .count = 4096},
      {.offset = 3 * buffer_size + 4096, .count = UINT64_MAX},
      {.offset = source_size, .count = 1},
  };
  for (const ExtractionCase& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + ", count " + std::to_string(c.count));
    // An existing destination is emptied: none of its space is kept.
    write("block", pattern(5 * buffer_size, 4));
    const Outcome result =
        run_args(testing_support::corvain,
                 {"source", "block", std::to_string(c.offset), std::to_string(c.count)});
    const std::uint64_t left = source_size - std::min(c.offset, source_size);
    EXPECT_EQ(result.out, c.count <= left ? extracted : extracting);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(difference(read("block"), source.substr(in_memory(std::min(c.offset, source_size)),
                                                      in_memory(c.count))),
              "");
    EXPECT_TRUE(takes_space("block", 0,
                            data_space(source_extents, c.offset, c.count, 0) + lengthening_space));
  }
}

TEST_F(Sparse, InsertionKeepsHolesAndZeroesTheTargetsBytes) {
  struct Target {
    std::string name;
    std::uint64_t size;  // 0 for a missing target
    std::vector<Extent> extents;
  };
  const std::string source = sparse_bytes(source_size, source_extents);
  const std::vector<Target> targets{
      {"missing", 0, {}},
      {"written in full", 5 * buffer_size, {{0, pattern(5 * buffer_size, 5)}}},
      {"sparse",
       5 * buffer_size + 99,
       {{buffer_size, pattern(buffer_size + 5000, 6)}, {5 * buffer_size, pattern(99, 7)}}}};
  for (const Target& target : targets) {
    for (const std::uint64_t offset : std::initializer_list<std::uint64_t>{
             0, 4097, 8192, 4 * buffer_size, 5 * buffer_size + 99, 6 * buffer_size + 1}) {
      SCOPED_TRACE(target.name + " target, offset " + std::to_string(offset));
      std::string expected;
      if (target.size == 0) {
        std::filesystem::remove(path("target"));
      } else {
        testing_support::write_sparse(path("target"), target.size, target.extents);
        expected = sparse_bytes(target.size, target.extents);
      }
      const std::uint64_t before = allocated(path("target"));
      place(expected, offset, source);

      const Outcome result =
          run_args(testing_support::tamsel, {"target", "source", std::to_string(offset)});
      EXPECT_EQ(result.out, inserted);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(difference(read("target"), expected), "");
      // The target's space is never given back, and no more is taken than the data needs.
      EXPECT_TRUE(takes_space(
          "target", before,
          before + data_space(source_extents, 0, source_size, offset) + lengthening_space));
    }
  }
}

// A source made only of a hole gives a destination of the same length that takes no space,
// and leaves zeros over a target's bytes.
TEST_F(Sparse, OnlyAHole) {
  testing_support::write_sparse(path("hole"), 5 * mib + 1, {});
  EXPECT_EQ(run_args(testing_support::corvain, {"hole", "block", "1", "-1"}).out, extracting);
  EXPECT_EQ(difference(read("block"), std::string(5 * mib, '\0')), "");
  EXPECT_TRUE(takes_space("block", 0, lengthening_space));

  const std::string target = pattern(2 * mib, 8);
  write("target", target);
  const std::uint64_t before = allocated(path("target"));
  EXPECT_EQ(run_args(testing_support::tamsel, {"target", "hole", "4097"}).out, inserted);
  EXPECT_EQ(difference(read("target"), target.substr(0, 4097) + std::string(5 * mib + 1, '\0')),
            "");
  EXPECT_TRUE(takes_space("target", before, before + lengthening_space));
}

// A block of one page, all of it a hole on a page boundary, takes no space: its holes are
// looked for, and its last block given back (the portable tools, which can't free a range,
// write that block's zeros). A shorter one is copied as the zeros it reads as.
TEST_F(Sparse, OnePageOfAHoleTakesNoSpace) {
  testing_support::write_sparse(path("hole"), std::uint64_t{4} * 4096, {});
  EXPECT_EQ(run_args(testing_support::corvain, {"hole", "block", "4096", "4096"}).out, extracted);
  EXPECT_EQ(difference(read("block"), std::string(4096, '\0')), "");
  EXPECT_TRUE(takes_space("block", 0, testing_support::portable_tools ? lengthening_space : 0));
  EXPECT_EQ(run_args(testing_support::corvain, {"hole", "short", "4096", "4095"}).out, extracted);
  EXPECT_EQ(difference(read("short"), std::string(4095, '\0')), "");
  EXPECT_TRUE(takes_space("short", 0, lengthening_space));
}

// A block that ends on a block boundary past the target's end, in a short hole: the block
// of its last byte holds data just written, which stays.
TEST_F(Sparse, ShortLastHoleEndingOnABlockBoundaryKeepsTheDataBeforeIt) {
  const std::vector<Extent> data{{0, pattern(4096, 9)}};
  testing_support::write_sparse(path("short"), 4196, data);
  std::string expected = pattern(8000, 10);
  write("target", expected);
  place(expected, 3996, sparse_bytes(4196, data));
  const Outcome result = run_args(testing_support::tamsel, {"target", "short", "3996"});
  EXPECT_EQ(result.out, inserted);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(difference(read("target"), expected), "");
}

// On a file system that shares extents, the data of aligned blocks is cloned and the holes
// stay holes.
TEST_F(Sparse, ClonedDataOnXfs) {
  SKIP_FOR_WINDOWS_TOOLS("no block cloning");
  SKIP_FOR_PORTABLE_TOOLS("no copy_file_range, which clones the blocks");
  const std::string mountpoint = path("xfs");
  if (!testing_support::mount_xfs(path("xfs.img"), mountpoint, 300U << 20U)) {
    GTEST_SKIP() << "can't make and mount an XFS image here";
  }
  testing_support::write_sparse(mountpoint + "/image", source_size, source_extents);
  const Outcome extraction = run_args(
      testing_support::corvain,
      {mountpoint + "/image", mountpoint + "/block", "4096", std::to_string(source_size - 4096)});
  const Outcome insertion =
      run_args(testing_support::tamsel, {mountpoint + "/copy", mountpoint + "/block", "4096"});
  const std::string block = read("xfs/block");
  const std::string copy = read("xfs/copy");
  const std::uint64_t block_space = allocated(mountpoint + "/block");
  const std::uint64_t copy_space = allocated(mountpoint + "/copy");
  ::umount(mountpoint.c_str());
  const std::string source = sparse_bytes(source_size, source_extents);
  EXPECT_EQ(extraction.out, extracted);
  EXPECT_EQ(insertion.out, inserted);
  EXPECT_EQ(difference(block, source.substr(4096)), "");
  EXPECT_EQ(difference(copy, std::string(4096, '\0') + source.substr(4096)), "");
  const std::uint64_t data = data_space(source_extents, 4096, source_size, 0);
  EXPECT_LE(block_space, data + lengthening_space);
  EXPECT_LE(copy_space, data + lengthening_space);
}

}  // namespace
