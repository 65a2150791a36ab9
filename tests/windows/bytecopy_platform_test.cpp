// The byte copy's system calls as the Windows build makes them: opening by UTF-8 names,
// telling what a file is and which file it is whatever the name, and lengths and positions
// beyond 4 GiB on both the 64-bit and the 32-bit build.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bytecopy/file_calls.h"
#include "bytecopy/platform.h"
#include "bytecopy/unique_handle.h"
#include "folder.h"

namespace {

namespace platform = bytecopy::platform;
using bytecopy::UniqueHandle;

// 5 GiB is 5368709120, past the 4294967296 that 32 bits can count, so an offset cut to its low
// half would land at 1 GiB and show up in the tests. The shift needs the 64-bit type: long has
// only 32 bits in Windows builds.
constexpr std::uint64_t five_gib = std::uint64_t{5} << 30U;

using testing_support::from_utf8;
using testing_support::utf8;

// What `name` itself is (a symbolic link is not followed), as the tools' own call tells it
// of an open file; nothing when there is no such file.
std::optional<platform::FileStatus> status_of(const std::string& name) {
  // Asking for no access (0) and sharing everything lets this open succeed while a test still
  // holds the file for writing. Without the backup flag CreateFileW refuses folders, and the
  // reparse flag opens a link itself.
  const HANDLE handle = CreateFileW(
      from_utf8(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW reports failure with this value, not with null. Any failure ends here, a missing
  // parent folder as well as a missing file.
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  // The status is held by value, so it outlives the handle closed on the next line.
  auto status = platform::status(handle);
  CloseHandle(handle);
  return status;
}

// A fresh folder in the current one, where a relative name can reach it.
class BytecopyPlatform : public testing_support::Folder {
 protected:
  BytecopyPlatform() : Folder(std::filesystem::current_path()) {}

  // Asks the standard library by name, as a check independent of platform::status. This overload
  // of file_size throws when the file is missing, which fails the test.
  std::uintmax_t size_of(const std::string& name) const {
    return std::filesystem::file_size(from_utf8(path(name)));
  }
};

TEST_F(BytecopyPlatform, OpensAndTellsAFileByAUtf8Name) {
  const std::string name = "\u00f1and\u00fa \u0416\u0443\u043a.bin";
  write(name, "0123456789");
  const UniqueHandle file(platform::open_for_reading(path(name)));
  ASSERT_TRUE(file.is_open());
  const auto status = platform::status(file.get());
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->kind.regular);
  EXPECT_TRUE(status->kind.positionable);
  EXPECT_FALSE(status->directory);
  EXPECT_EQ(status->size, 10U);
  EXPECT_GE(status->kind.block_size, 1U);

  const auto by_name = status_of(path(name));
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->identity, status->identity);
  EXPECT_EQ(by_name->size, 10U);
}

TEST_F(BytecopyPlatform, MissingFileAndFolder) {
  EXPECT_FALSE(UniqueHandle(platform::open_for_reading(path("missing"))).is_open());
  EXPECT_FALSE(status_of(path("missing")));
  std::filesystem::create_directory(path("folder"));
  EXPECT_FALSE(UniqueHandle(platform::open_for_reading(path("folder"))).is_open());
  const auto folder = status_of(path("folder"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->directory);
  EXPECT_FALSE(folder->kind.regular);
  const platform::Destination destination = platform::open_for_writing(path("folder"), false);
  EXPECT_FALSE(UniqueHandle(destination.handle).is_open());
  EXPECT_FALSE(status_of(path("no/such/folder/file")));
}

TEST_F(BytecopyPlatform, WritingCreatesAMissingFileAndEmptiesNone) {
  platform::Destination created = platform::open_for_writing(path("new"), false);
  const UniqueHandle fresh(created.handle);
  ASSERT_TRUE(fresh.is_open());
  EXPECT_TRUE(created.created);
  EXPECT_FALSE(created.fifo_without_reader);

  write("old", "keep");
  platform::Destination existing = platform::open_for_writing(path("old"), false);
  const UniqueHandle kept(existing.handle);
  ASSERT_TRUE(kept.is_open());
  EXPECT_FALSE(existing.created);
  EXPECT_EQ(size_of("old"), 4U);
}

TEST_F(BytecopyPlatform, SameFileUnderAnyNameHasOneIdentity) {
  write("file", "abc");
  write("other", "abc");
  const std::wstring file = from_utf8(path("file")).wstring();
  const std::wstring hard = from_utf8(path("hard")).wstring();
  ASSERT_NE(CreateHardLinkW(hard.c_str(), file.c_str(), nullptr), 0);

  const UniqueHandle original(platform::open_for_reading(path("file")));
  ASSERT_TRUE(original.is_open());
  const auto identity = platform::status(original.get())->identity;
  const std::string relative =
      ".\\" + utf8(from_utf8(path("file")).lexically_relative(std::filesystem::current_path()));
  for (const std::string& name : {path("hard"), relative, path("file")}) {
    SCOPED_TRACE(name);
    const UniqueHandle again(platform::open_for_reading(name));
    ASSERT_TRUE(again.is_open());
    EXPECT_EQ(platform::status(again.get())->identity, identity);
    EXPECT_EQ(status_of(name)->identity, identity);
  }
  // Writing does not block a second opening: both are recognised as one file.
  platform::Destination writer = platform::open_for_writing(path("hard"), false);
  const UniqueHandle written(writer.handle);
  ASSERT_TRUE(written.is_open());
  EXPECT_EQ(platform::status(written.get())->identity, identity);

  const UniqueHandle different(platform::open_for_reading(path("other")));
  ASSERT_TRUE(different.is_open());
  EXPECT_NE(platform::status(different.get())->identity, identity);
}

TEST_F(BytecopyPlatform, LengthAndPositionBeyondFourGib) {
  platform::Destination destination = platform::open_for_writing(path("large"), false);
  const UniqueHandle file(destination.handle);
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(bytecopy::position_at(file.get(), five_gib + 7));
  EXPECT_TRUE(bytecopy::position_at(file.get(), std::uint64_t{1} << 40U));
  EXPECT_FALSE(bytecopy::position_at(file.get(), platform::largest_offset + 1));

  ASSERT_TRUE(platform::set_length(file.get(), five_gib + 7));
  EXPECT_EQ(platform::status(file.get())->size, five_gib + 7);
  ASSERT_TRUE(platform::set_length(file.get(), 3));
  EXPECT_EQ(platform::status(file.get())->size, 3U);
  ASSERT_TRUE(platform::set_length(file.get(), 0));
  EXPECT_EQ(size_of("large"), 0U);
}

TEST_F(BytecopyPlatform, ReadsAndWritesAtOffsetsBeyondFourGib) {
  platform::Destination destination = platform::open_for_writing(path("large"), false);
  const UniqueHandle out(destination.handle);
  ASSERT_TRUE(out.is_open());
  ASSERT_EQ(platform::write_at(out.get(), five_gib + 7, "HELLO", 5), 5U);
  ASSERT_EQ(platform::write_at(out.get(), 0, "start", 5), 5U);
  EXPECT_EQ(platform::status(out.get())->size, five_gib + 12);

  const UniqueHandle in(platform::open_for_reading(path("large")));
  ASSERT_TRUE(in.is_open());
  std::string bytes(8, '?');
  EXPECT_EQ(platform::read_at(in.get(), five_gib + 4, bytes.data(), bytes.size()), 8U);
  EXPECT_EQ(bytes, std::string("\0\0\0HELLO", 8));
  // Reading at the end or past it gives 0 bytes, not an error.
  EXPECT_EQ(platform::read_at(in.get(), five_gib + 12, bytes.data(), bytes.size()), 0U);
  EXPECT_EQ(platform::read_at(in.get(), five_gib + 100, bytes.data(), bytes.size()), 0U);
}

TEST_F(BytecopyPlatform, ReadingInOrderEndsWithZero) {
  write("small", "abc");
  const UniqueHandle in(platform::open_for_reading(path("small")));
  ASSERT_TRUE(in.is_open());
  std::string bytes(8, '?');
  EXPECT_EQ(platform::read_next(in.get(), bytes.data(), bytes.size()), 3U);
  EXPECT_EQ(platform::read_next(in.get(), bytes.data(), bytes.size()), 0U);

  platform::Destination destination = platform::open_for_writing(path("small"), false);
  const UniqueHandle out(destination.handle);
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(platform::write_next(out.get(), "xy", 2), 2U);
  const UniqueHandle again(platform::open_for_reading(path("small")));
  EXPECT_EQ(platform::read_next(again.get(), bytes.data(), bytes.size()), 3U);
  EXPECT_EQ(bytes.substr(0, 3), "xyc");
}

// No block sharing and no holes on Windows: the buffered loop copies every byte, and a
// source's holes arrive as zeros.
TEST_F(BytecopyPlatform, NoRangeCopyAndNoHoles) {
  write("source", std::string(10000, 'a'));
  const UniqueHandle in(platform::open_for_reading(path("source")));
  platform::Destination destination = platform::open_for_writing(path("copy"), false);
  const UniqueHandle out(destination.handle);
  ASSERT_TRUE(in.is_open());
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(platform::copy_range(in.get(), 0, out.get(), 0, 10000).end,
            platform::RangeCopyEnd::declined);
  EXPECT_EQ(bytecopy::next_data(in.get(), 4096, 99999), 4096U);
  EXPECT_EQ(bytecopy::next_hole(in.get(), 4096, 99999), 10000U);
  EXPECT_EQ(bytecopy::next_hole(in.get(), 10000, 99999), 99999U);
  EXPECT_EQ(platform::zero_range(out.get(), 0, 4096), platform::Zeroing::unsupported);
}

// NUL takes positions and positioned writes; a pipe is written in order only.
TEST_F(BytecopyPlatform, NulCanBePositionedAndAPipeCannot) {
  platform::Destination nul = platform::open_for_writing("NUL", false);
  const UniqueHandle device(nul.handle);
  ASSERT_TRUE(device.is_open());
  EXPECT_FALSE(nul.created);
  EXPECT_TRUE(bytecopy::position_at(device.get(), five_gib));
  EXPECT_EQ(platform::write_at(device.get(), five_gib, "xy", 2), 2U);

  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 0), 0);
  const UniqueHandle read_end(reader);
  const UniqueHandle write_end(writer);
  EXPECT_FALSE(bytecopy::position_at(write_end.get(), 0));
  EXPECT_FALSE(bytecopy::position_at(read_end.get(), 0));
}

// A file that open_for_writing makes, under its UTF-8 name, is removed when its handle is
// closed, whatever it holds, unless name_file has kept it; a file that was there is never
// removed.
TEST_F(BytecopyPlatform, MadeFileStaysOnlyOnceKept) {
  struct MadeCase {
    bool existing;
    std::string bytes;  // written before the close
    bool kept;          // by name_file
    bool stays;
  };
  const std::vector<MadeCase> cases{
      {.existing = false, .bytes = "", .kept = false, .stays = false},
      {.existing = false, .bytes = "xy", .kept = false, .stays = false},
      {.existing = false, .bytes = "", .kept = true, .stays = true},
      {.existing = false, .bytes = "xy", .kept = true, .stays = true},
      {.existing = true, .bytes = "", .kept = false, .stays = true},
  };
  const std::string name = path("\u00f1");
  for (const MadeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.existing) + " '" + c.bytes + "' " + std::to_string(c.kept));
    std::filesystem::remove(from_utf8(name));
    if (c.existing) {
      write("\u00f1", "");
    }
    const platform::Destination made = platform::open_for_writing(name, false);
    UniqueHandle file(made.handle);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(made.created, !c.existing);
    EXPECT_EQ(made.name_to_give, c.existing ? "" : name);
    if (!c.bytes.empty()) {
      EXPECT_EQ(platform::write_at(file.get(), 0, c.bytes.data(), c.bytes.size()), c.bytes.size());
    }
    if (c.kept) {
      EXPECT_EQ(platform::name_file(file.get(), made.folder, made.name_to_give.c_str(), false).end,
                platform::NameGiven::End::named);
    }
    ASSERT_TRUE(file.close());
    EXPECT_EQ(status_of(name).has_value(), c.stays);
    if (c.stays) {
      EXPECT_EQ(size_of("\u00f1"), c.bytes.size());
    }
  }
}

}  // namespace
