// The sparse source that the tests of hole-keeping copies use, and their fixture: the source
// written into a fresh folder, and the check of the disk space a copy takes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytecopy/buffer.h"
#include "bytes.h"
#include "disk.h"
#include "scratch.h"

namespace testing_support::sparse {

// Data at the start, one extent off a block boundary and longer than the buffer, one on a
// boundary, and a hole at the end.
inline const std::uint64_t source_size = 4 * bytecopy::buffer_size + 5;
inline const std::vector<Extent> source_extents{
    {0, pattern(1000, 1)},
    {bytecopy::buffer_size + 123, pattern(bytecopy::buffer_size + 7, 2)},
    {3 * bytecopy::buffer_size, pattern(4096, 3)}};

// A Scratch folder holding that source as "source".
class Fixture : public Scratch {
 protected:
  void SetUp() override {
    // Where copies keep no holes, they are judged as on a file system without holes.
    keeps_holes_ = copies_keep_holes(path("probe"));
    write_sparse(path("source"), source_size, source_extents);
  }

  // Whether the disk space that `name` takes lies within [least, most]; on a file system
  // without holes, only whether it takes at least `least`.
  ::testing::AssertionResult takes_space(const std::string& name, std::uint64_t least,
                                         std::uint64_t most) const {
    const std::uint64_t space = allocated(path(name));
    if (space >= least && (space <= most || !keeps_holes_)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << name << " takes " << space << " bytes, not within [" << least << ", " << most << "]";
  }

 private:
  bool keeps_holes_ = false;
};

}  // namespace testing_support::sparse
