// Random sources, offsets and counts, each result checked against a model of the
// byte-at-a-time copy, and some against dd as a peer; sparse ones also for the disk space
// their copies take.
#include <filesystem>
#include <random>

#include "bytecopy/buffer.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extracting;
using testing_support::lines::extraction_done;
using testing_support::lines::inserted;

using bytecopy::buffer_size;
using testing_support::allocated;
using testing_support::data_space;
using testing_support::Extent;
using testing_support::in_memory;
using testing_support::Outcome;
using testing_support::place;
using testing_support::sparse_bytes;

constexpr std::uint32_t seed = 20261222;
constexpr int runs = 250;
constexpr std::uint64_t largest = UINT64_MAX;

class Property : public testing_support::Scratch {
 protected:
  std::mt19937_64 random{seed};

  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : random() % bound; }

  std::uint64_t pick(std::initializer_list<std::uint64_t> choices) {
    return *(choices.begin() + below(choices.size()));
  }

  std::size_t any_size() {
    return static_cast<std::size_t>(
        pick({0, 1, below(64), below(3 * buffer_size + 5), buffer_size}));
  }

  struct Layout {
    std::uint64_t size = 0;
    std::vector<Extent> extents;
  };

  // Up to four extents of data, on and off block boundaries, some longer than the buffer,
  // with holes of any size between them and maybe at the end.
  Layout any_layout(std::uint32_t pattern_seed) {
    constexpr std::uint64_t block = testing_support::space_block;
    Layout layout;
    std::uint64_t at = pick({0, block * below(4), below(3 * block)});
    for (std::uint64_t i = 0, count = below(5); i < count; ++i) {
      const std::uint64_t length =
          pick({1, below(5000) + 1, below(3 * buffer_size) + 1, block * (below(40) + 1)});
      layout.extents.push_back(
          {at, testing_support::pattern(static_cast<std::size_t>(length),
                                        pattern_seed * 8 + static_cast<std::uint32_t>(i))});
      layout.size = at + length;
      at = layout.size + pick({1, below(2 * block), block * (below(64) + 1), below(300000)});
    }
    layout.size += pick({0, below(2 * block), block * below(64)});
    return layout;
  }

  // dd's extraction of `count` bytes (all that follows, for the largest) from `offset` of
  // "source" into "peer", with holes where it reads zeros when `sparse`.
  static std::vector<std::string> dd_extraction(std::uint64_t offset, std::uint64_t count,
                                                bool sparse) {
    std::vector<std::string> arguments{"iflag=skip_bytes,count_bytes",
                                       "skip=" + std::to_string(offset)};
    if (sparse) {
      arguments.emplace_back("conv=sparse");
    }
    if (count != largest) {
      arguments.push_back("count=" + std::to_string(count));
    }
    return arguments;
  }

  // dd's insertion of "source" into "peer" at `offset`, every other byte of it kept.
  static std::vector<std::string> dd_insertion(std::uint64_t offset) {
    return {"oflag=seek_bytes", "conv=notrunc", "seek=" + std::to_string(offset)};
  }

  // Whether dd, copying "source" into "peer" as `arguments` say, makes of it what the tool
  // made of `made`.
  ::testing::AssertionResult same_as_dd(const std::string& made,
                                        std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"if=source", "of=peer", "bs=1M"});
    const Outcome peer =
        testing_support::run("/bin/dd", {.arguments = arguments, .directory = path("")});
    if (peer.status != 0) {
      return ::testing::AssertionFailure() << "dd ended with status " << peer.status;
    }
    const std::string difference = testing_support::difference(read(made), read("peer"));
    if (!difference.empty()) {
      return ::testing::AssertionFailure() << "unlike dd's: " << difference;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(Property, ExtractionMatchesModel) {
  int compared_with_dd = 0;
  for (int i = 0; i < runs; ++i) {
    const std::string source = testing_support::pattern(any_size(), static_cast<std::uint32_t>(i));
    const std::uint64_t size = source.size();
    const std::uint64_t offset =
        pick({0, size, size + 1, size == 0 ? 0 : size - 1, below(size + 1), 1ULL << 63U, largest});
    const std::uint64_t left = size - std::min(offset, size);
    const std::uint64_t count =
        pick({0, 1, largest, left, left + 1, left == 0 ? 0 : left - 1, below(left + 2)});
    SCOPED_TRACE("case " + std::to_string(i) + ": size " + std::to_string(size) + ", offset " +
                 std::to_string(offset) + ", count " + std::to_string(count));
    write("source", source);
    const Outcome result =
        run_args(testing_support::corvain,
                 {"source", "block", std::to_string(offset), std::to_string(count)});
    const bool complete = count <= left;
    const std::string block =
        source.substr(in_memory(std::min(offset, size)), in_memory(std::min(count, left)));
    ASSERT_EQ(result.out, extracting + (complete ? extraction_done : ""));
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(testing_support::difference(read("block"), block), "");

    if (i % 20 == 0 && offset <= size + 1) {
      ASSERT_TRUE(same_as_dd("block", dd_extraction(offset, count, false)));
      ++compared_with_dd;
    }
  }
  EXPECT_GE(compared_with_dd, 5);
}

TEST_F(Property, InsertionMatchesModel) {
  int compared_with_dd = 0;
  for (int i = 0; i < runs; ++i) {
    const bool target_exists = below(5) != 0;
    const std::string target =
        target_exists ? testing_support::pattern(any_size(), static_cast<std::uint32_t>(i)) : "";
    const std::string source =
        testing_support::pattern(any_size(), static_cast<std::uint32_t>(i + runs));
    const std::uint64_t length = target.size();
    const std::uint64_t offset = pick({0, length, length + 1, length == 0 ? 0 : length - 1,
                                       below(length + 1), below(length + buffer_size)});
    SCOPED_TRACE("case " + std::to_string(i) + ": target " +
                 (target_exists ? std::to_string(length) : "missing") + ", source " +
                 std::to_string(source.size()) + ", offset " + std::to_string(offset));
    std::filesystem::remove(path("target"));
    if (target_exists) {
      write("target", target);
      write("peer", target);
    }
    write("source", source);
    const Outcome result =
        run_args(testing_support::tamsel, {"target", "source", std::to_string(offset)});
    std::string expected = target;
    if (!source.empty()) {
      place(expected, offset, source);
    }
    ASSERT_EQ(result.out, inserted);
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(testing_support::difference(read("target"), expected), "");

    if (i % 20 == 0) {
      std::filesystem::remove(path("peer"));
      if (target_exists) {
        write("peer", target);
      }
      ASSERT_TRUE(same_as_dd("target", dd_insertion(offset)));
      ++compared_with_dd;
    }
  }
  EXPECT_GE(compared_with_dd, 5);
}

TEST_F(Property, SparseExtractionMatchesModel) {
  const bool holes = testing_support::copies_keep_holes(path("probe"));
  int compared_with_dd = 0;
  for (int i = 0; i < runs / 2; ++i) {
    const Layout layout = any_layout(static_cast<std::uint32_t>(i));
    const std::uint64_t size = layout.size;
    const std::uint64_t offset = pick({0, size, size + 1, below(size + 1),
                                       testing_support::space_block * below(size / 4096 + 1)});
    const std::uint64_t left = size - std::min(offset, size);
    const std::uint64_t count = pick({largest, left, left + 1, below(left + 2)});
    SCOPED_TRACE("case " + std::to_string(i) + ": size " + std::to_string(size) + " in " +
                 std::to_string(layout.extents.size()) + " extents, offset " +
                 std::to_string(offset) + ", count " + std::to_string(count));
    testing_support::write_sparse(path("source"), size, layout.extents);
    const Outcome result =
        run_args(testing_support::corvain,
                 {"source", "block", std::to_string(offset), std::to_string(count)});
    const std::string block = sparse_bytes(size, layout.extents)
                                  .substr(in_memory(std::min(offset, size)), in_memory(count));
    ASSERT_EQ(result.out, extracting + (count <= left ? extraction_done : ""));
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(testing_support::difference(read("block"), block), "");
    if (holes) {
      ASSERT_LE(allocated(path("block")),
                data_space(layout.extents, offset, count, 0) + testing_support::lengthening_space);
    }

    if (i % 10 == 0) {
      std::filesystem::remove(path("peer"));
      ASSERT_TRUE(same_as_dd("block", dd_extraction(offset, count, true)));
      ++compared_with_dd;
    }
  }
  EXPECT_GE(compared_with_dd, 5);
}

TEST_F(Property, SparseInsertionMatchesModel) {
  const bool holes = testing_support::copies_keep_holes(path("probe"));
  int compared_with_dd = 0;
  for (int i = 0; i < runs / 2; ++i) {
    const std::uint64_t kind = below(3);  // missing, written in full, or sparse
    Layout target;
    if (kind == 1) {
      const std::string bytes = testing_support::pattern(any_size() + 1, 7);
      target = {bytes.size(), {{0, bytes}}};
    } else if (kind == 2) {
      target = any_layout(static_cast<std::uint32_t>(i + runs));
    }
    const Layout source = any_layout(static_cast<std::uint32_t>(i + 2 * runs));
    const std::uint64_t length = target.size;
    const std::uint64_t offset =
        pick({0, length, below(length + 1), testing_support::space_block * below(length / 4096 + 1),
              length + below(buffer_size)});
    SCOPED_TRACE("case " + std::to_string(i) + ": target " + std::to_string(length) + " of kind " +
                 std::to_string(kind) + ", source " + std::to_string(source.size) + " in " +
                 std::to_string(source.extents.size()) + " extents, offset " +
                 std::to_string(offset));
    std::filesystem::remove(path("target"));
    std::string expected;
    if (kind != 0) {
      testing_support::write_sparse(path("target"), length, target.extents);
      expected = sparse_bytes(length, target.extents);
    }
    testing_support::write_sparse(path("source"), source.size, source.extents);
    const std::uint64_t before = allocated(path("target"));
    const Outcome result =
        run_args(testing_support::tamsel, {"target", "source", std::to_string(offset)});
    if (source.size > 0) {
      place(expected, offset, sparse_bytes(source.size, source.extents));
    }
    ASSERT_EQ(result.out, inserted);
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(testing_support::difference(read("target"), expected), "");
    const std::uint64_t after = allocated(path("target"));
    ASSERT_GE(after, before);
    if (holes) {
      ASSERT_LE(after, before + data_space(source.extents, 0, source.size, offset) +
                           testing_support::lengthening_space);
    }

    if (i % 10 == 0) {
      std::filesystem::remove(path("peer"));
      if (kind != 0) {
        testing_support::write_sparse(path("peer"), length, target.extents);
      }
      ASSERT_TRUE(same_as_dd("target", dd_insertion(offset)));
      ++compared_with_dd;
    }
  }
  EXPECT_GE(compared_with_dd, 5);
}

}  // namespace
