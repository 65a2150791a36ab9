// The copy of a block (bytecopy/block.cpp) run in this process on files of this system: built
// for Linux and, as a Windows program run under Wine, for both Windows builds.
#include "bytecopy/block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bytecopy/buffer.h"
#include "bytecopy/copy.h"
#include "bytecopy/platform.h"
#include "bytecopy/unique_handle.h"
#include "bytes.h"
#include "folder.h"

namespace {

using bytecopy::buffer_size;
using bytecopy::CopyEnd;
using bytecopy::UniqueHandle;

// A fresh folder for each test, whose files are opened as the tools open theirs.
class CopyBlockFiles : public testing_support::Folder {
 protected:
  UniqueHandle open_source(const std::string& name) const {
    return UniqueHandle(bytecopy::platform::open_for_reading(path(name)));
  }
  UniqueHandle open_target(const std::string& name) const {
    return UniqueHandle(bytecopy::platform::open_for_writing(path(name), false).handle);
  }
};

struct SizeCase {
  std::size_t source_size;
  std::uint64_t offset;
  std::optional<std::uint64_t> count{};
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.source_size << "-byte source from " << c.offset << ", count "
      << (c.count ? std::to_string(*c.count) : "none");
}

class CopySizes : public CopyBlockFiles, public ::testing::WithParamInterface<SizeCase> {};

// Both the kernel's copy (block-aligned offsets) and the buffered loop (unaligned ones)
// give what a byte-at-a-time copy gives, at and around the buffer's size.
TEST_P(CopySizes, MatchesByteAtATimeModel) {
  const SizeCase& c = GetParam();
  const std::string source = testing_support::pattern(c.source_size, 3);
  write("source", source);
  write("target", std::string(16, '.'));
  for (const bool to_stream : {false, true}) {
    SCOPED_TRACE(to_stream ? "read in order" : "read at offsets");
    write("target", std::string(16, '.'));
    const UniqueHandle in = open_source("source");
    const UniqueHandle out = open_target("target");
    const std::size_t at = c.offset % 2 == 0 ? 8192 : 3;
    const bytecopy::FileKind regular{.regular = true, .positionable = true, .block_size = 4096};
    const bytecopy::FileKind stream{.regular = false, .positionable = false, .block_size = 1};
    bytecopy::DropBehind keep;
    const bytecopy::Copied end = bytecopy::copy_block(
        {.handle = in.get(),
         .offset = c.offset,
         .kind = to_stream ? stream : regular,
         .length = to_stream ? 0 : source.size()},
        {.handle = out.get(), .offset = at, .kind = regular, .length = source.size()}, c.count,
        bytecopy::Buffer().bytes(), keep);

    // Below the source's size: the 32-bit build's strings count in 32 bits.
    const auto start = static_cast<std::size_t>(std::min<std::uint64_t>(c.offset, source.size()));
    const std::size_t left = source.size() - start;
    const auto copied =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, c.count.value_or(left)));
    const bool reached = c.count && *c.count <= left;
    EXPECT_EQ(end, reached ? CopyEnd::count_reached : CopyEnd::source_ended);

    std::string expected(16, '.');
    if (copied > 0) {
      expected.resize(std::max<std::size_t>(expected.size(), at), '\0');
      expected.replace(at, copied, source.substr(start, copied));
    }
    EXPECT_EQ(testing_support::difference(read("target"), expected), "");
  }
}

// Around the buffer's size, from offsets on and off block boundaries, with and without a count.
const std::vector<SizeCase> size_cases{
    {.source_size = buffer_size - 1, .offset = 0, .count = std::nullopt},
    {.source_size = buffer_size, .offset = 0, .count = std::nullopt},
    {.source_size = buffer_size + 1, .offset = 0, .count = std::nullopt},
    {.source_size = 3 * buffer_size + 1, .offset = 1, .count = std::nullopt},
    {.source_size = 3 * buffer_size, .offset = 4096, .count = buffer_size - 1},
    {.source_size = 3 * buffer_size, .offset = 4096, .count = buffer_size},
    {.source_size = 3 * buffer_size, .offset = 4096, .count = buffer_size + 1},
    {.source_size = 3 * buffer_size, .offset = 1, .count = buffer_size - 1},
    {.source_size = 3 * buffer_size, .offset = 1, .count = buffer_size},
    {.source_size = 3 * buffer_size, .offset = 1, .count = buffer_size + 1},
    {.source_size = buffer_size + 4096, .offset = 4096, .count = buffer_size},
    {.source_size = buffer_size + 4096, .offset = 4096, .count = buffer_size + 1},
    {.source_size = buffer_size + 5, .offset = 5, .count = buffer_size + 1},
    {.source_size = 100, .offset = 200, .count = 7},
    {.source_size = 100, .offset = 0, .count = 0},
    // Around a page, below which the buffered loop copies the block.
    {.source_size = std::size_t{3} * 4096, .offset = 1, .count = 4095},
    {.source_size = std::size_t{3} * 4096, .offset = 4096, .count = 4096},
    {.source_size = std::size_t{3} * 4096, .offset = 4096, .count = 4097},
    {.source_size = 4100, .offset = 4096, .count = 5},
};

INSTANTIATE_TEST_SUITE_P(AroundBufferSize, CopySizes, ::testing::ValuesIn(size_cases));

class CopyInPlace : public CopyBlockFiles {};

// Over bytes the destination holds, near and across its block boundaries, only the block
// changes.
TEST_F(CopyInPlace, OnlyTheBlockChanges) {
  const std::string target = testing_support::pattern(3 * buffer_size, 61);
  const std::string source = testing_support::pattern(2 * buffer_size, 62);
  write("source", source);
  for (const std::size_t at : {1U, 4095U, 4096U, 4097U}) {
    for (const std::uint64_t count :
         {std::uint64_t{1}, std::uint64_t{4094}, std::uint64_t{4095}, std::uint64_t{4096},
          std::uint64_t{buffer_size + 1}, std::uint64_t{2 * buffer_size}}) {
      SCOPED_TRACE("at " + std::to_string(at) + ", count " + std::to_string(count));
      write("target", target);
      const UniqueHandle in = open_source("source");
      const UniqueHandle out = open_target("target");
      const bytecopy::FileKind regular{.regular = true, .positionable = true, .block_size = 4096};
      bytecopy::DropBehind keep;
      EXPECT_EQ(bytecopy::copy_block(
                    {.handle = in.get(), .offset = 7, .kind = regular, .length = source.size()},
                    {.handle = out.get(), .offset = at, .kind = regular, .length = target.size()},
                    count, bytecopy::Buffer().bytes(), keep),
                count <= source.size() - 7 ? CopyEnd::count_reached : CopyEnd::source_ended);
      std::string expected = target;
      const auto copied =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, source.size() - 7));
      expected.replace(at, copied, source.substr(7, copied));
      EXPECT_EQ(testing_support::difference(read("target"), expected), "");
    }
  }
}

// A block known to fit one page goes through the buffer's own page, which takes no memory;
// any other through the full buffer (where the system has the memory for it, as here), or
// through a quarter of the memory the run may take, as far down as four pages, where that is
// less.
TEST(CopyBuffer, OnePageForABlockThatFitsIt) {
  struct BufferCase {
    std::optional<std::uint64_t> most;
    std::size_t size;
    std::optional<std::uint64_t> room = std::nullopt;
  };
  constexpr std::size_t page = bytecopy::small_buffer_size;
  const std::vector<BufferCase> cases{
      {.most = 0, .size = page},
      {.most = 5, .size = page},
      {.most = page, .size = page},
      {.most = page + 1, .size = buffer_size},
      {.most = std::nullopt, .size = buffer_size},
      {.most = std::nullopt, .size = buffer_size, .room = 4 * buffer_size},
      {.most = std::nullopt, .size = std::size_t{64} * 1024, .room = 4 * buffer_size - 1},
      {.most = 20000000, .size = std::size_t{64} * 1024, .room = 256 * 1024},
      {.most = 20000000, .size = 4 * page, .room = 256 * 1024 - 1},
      {.most = 20000000, .size = 4 * page, .room = 0},
      {.most = page, .size = page, .room = 0},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE((c.most ? std::to_string(*c.most) : "no number known") + ", room " +
                 (c.room ? std::to_string(*c.room) : "unknown"));
    bytecopy::Buffer buffer(c.most, c.room);
    const std::span<char> bytes = buffer.bytes();
    EXPECT_EQ(bytes.size(), c.size);
    const auto* first = reinterpret_cast<const char*>(&buffer);
    const bool own_page = bytes.data() >= first && bytes.data() < first + sizeof buffer;
    EXPECT_EQ(own_page, c.size == bytecopy::small_buffer_size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % 4096, 0U);
  }
}

// The most bytes a prepared run moves through its buffer, which sizes the buffer: the
// block's length where the source's length or the count bounds it and the source is read
// where it stands.
TEST_F(CopyBlockFiles, PreparedRunBoundsItsBlock) {
  write("source", "0123456789");
  write("empty", "");
  struct BoundCase {
    std::string source;
    std::uint64_t from;
    std::optional<std::uint64_t> count;
    std::optional<std::uint64_t> bound;
  };
  std::vector<BoundCase> cases{
      {.source = "source", .from = 2, .count = 3, .bound = 3},
      {.source = "source", .from = 2, .count = 20, .bound = 8},
      {.source = "source", .from = 0, .count = std::nullopt, .bound = 10},
      {.source = "source", .from = 20, .count = 5, .bound = 0},
      // A length of 0 bounds nothing: the count alone does.
      {.source = "empty", .from = 0, .count = 5, .bound = 5},
      {.source = "empty", .from = 0, .count = std::nullopt, .bound = std::nullopt},
  };
#if !defined(_WIN32)
  // Read in order: the way to the block goes through the buffer too.
  cases.push_back({.source = "/dev/zero", .from = 0, .count = 5, .bound = std::nullopt});
#endif
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.source + " from " + std::to_string(c.from));
    const std::string source = c.source.front() == '/' ? c.source : path(c.source);
    auto prepared = bytecopy::prepare({.source = source,
                                       .from = c.from,
                                       .count = c.count,
                                       .destination = path("block"),
                                       .writing = bytecopy::Writing::replacing_all()});
    ASSERT_TRUE(std::holds_alternative<bytecopy::PreparedCopy>(prepared));
    EXPECT_EQ(std::get<bytecopy::PreparedCopy>(prepared).block_bound(), c.bound);
  }
}

}  // namespace
