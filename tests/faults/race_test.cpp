// Another process changes a file while a run works on it, or a second run meets the first on
// one name. The run is held at the call where that hurts most, the change is made, and the
// run goes on: only the block may change, and the exit status says what happened.
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "held_run.h"
#include "hold.h"
#include "lines.h"
#include "protocol.h"
#include "scratch.h"
#include "sizes.h"

namespace {

using testing_support::mib;

using testing_support::lines::extracting;
using testing_support::lines::inserted;

using testing_support::Outcome;

class Race : public fault_tests::HeldRun {};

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

}  // namespace
