// The copy of a block (bytecopy/block.cpp) in this process where either side is no regular
// file, from Linux's sparse files: their holes are read as zeros and written as such.
#include <fcntl.h>

#include <filesystem>

#include "bytecopy/block.h"
#include "bytecopy/buffer.h"
#include "bytecopy/unique_handle.h"
#include "sparse.h"

namespace {

using testing_support::difference;
using testing_support::sparse_bytes;
using testing_support::sparse::source_extents;
using testing_support::sparse::source_size;

class CopyBlockSparse : public testing_support::sparse::Fixture {};

// Where either side is not a regular file (a pipe, a device), holes are read as zeros and
// written as such.
TEST_F(CopyBlockSparse, ZerosWrittenWhereEitherSideIsNoRegularFile) {
  const bytecopy::FileKind regular{.regular = true, .positionable = true, .block_size = 4096};
  const bytecopy::FileKind stream{.regular = false, .positionable = false, .block_size = 1};
  const bytecopy::FileKind device{.regular = false, .positionable = true, .block_size = 4096};
  const std::string source = sparse_bytes(source_size, source_extents);
  for (const auto& [from, to] : {std::pair{stream, regular}, std::pair{regular, device}}) {
    std::filesystem::remove(path("block"));
    const bytecopy::UniqueHandle in(::open(path("source").c_str(), O_RDONLY | O_CLOEXEC));
    const bytecopy::UniqueHandle out(
        ::open(path("block").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const std::uint64_t length = from.regular ? source_size : 0;
    bytecopy::DropBehind keep;
    EXPECT_EQ(
        bytecopy::copy_block({.handle = in.get(), .offset = 3, .kind = from, .length = length},
                             {.handle = out.get(), .offset = 0, .kind = to}, std::nullopt,
                             bytecopy::Buffer().bytes(), keep),
        bytecopy::CopyEnd::source_ended);
    EXPECT_EQ(difference(read("block"), source.substr(3)), "");
    EXPECT_TRUE(takes_space("block", (source_size - 3) / 4096 * 4096, 2 * source_size));
  }
}

}  // namespace
