// A GoogleTest program built for Windows: shows how CTest runs one through its emulator, and
// checks the file facts that a port of the copy relies on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The tests below delete names while their own handles are still open. FILE_SHARE_DELETE lets
// DeleteFileW do that; without it the call would fail with a sharing violation.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Owns one handle from construction to the end of the scope. Copying is deleted because two owners
// would close the same handle twice. A failed open is kept as INVALID_HANDLE_VALUE, so callers
// check is_open first.
class File {
 public:
  File(const wchar_t* name, DWORD access, DWORD disposition)
      : handle_(CreateFileW(name, access, share_all, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (is_open()) {
      CloseHandle(handle_);
    }
  }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Splits the offset over the two 32-bit fields: 5 GiB + 7 is 0x140000007, so Offset gets
// 0x40000007 and OffsetHigh gets 1. The handles here are opened without FILE_FLAG_OVERLAPPED, so
// the structure only sets the position and the calls still wait.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  return where;
}

TEST(WindowsFile, PositionedReadEndsWithHandleEof) {
  const wchar_t* name = L"probe-test-eof";
  {
    const File out(name, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(out.is_open());
    OVERLAPPED where = at(0);
    DWORD put = 0;
    ASSERT_NE(WriteFile(out.get(), "abc", 3, &put, &where), 0);
  }
  const File in(name, GENERIC_READ, OPEN_EXISTING);
  ASSERT_TRUE(in.is_open());
  char buffer[8] = {};
  // Neither read can leave a 9 here, so the checks on `got` show that ReadFile wrote it.
  DWORD got = 9;
  OVERLAPPED where = at(1);
  ASSERT_NE(ReadFile(in.get(), buffer, sizeof buffer, &got, &where), 0);
  EXPECT_EQ(got, 2U);
  EXPECT_EQ(std::string(buffer, got), "bc");
  where = at(3);
  // With an OVERLAPPED, a read that starts at the end fails; without one it would succeed with
  // zero bytes.
  EXPECT_EQ(ReadFile(in.get(), buffer, sizeof buffer, &got, &where), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(got, 0U);
  DeleteFileW(name);
}

TEST(WindowsFile, HardLinkHasTheSameFileId) {
  const wchar_t* name = L"probe-test-id";
  const wchar_t* link = L"probe-test-id-link";
  // CreateHardLinkW fails if the new name exists, so a link left by an aborted run goes first.
  DeleteFileW(link);
  {
    const File out(name, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(out.is_open());
  }
  ASSERT_NE(CreateHardLinkW(link, name, nullptr), 0);
  const File a(name, GENERIC_READ, OPEN_EXISTING);
  const File b(link, GENERIC_WRITE, OPEN_EXISTING);
  FILE_ID_INFO id_a{};
  FILE_ID_INFO id_b{};
  ASSERT_NE(GetFileInformationByHandleEx(a.get(), FileIdInfo, &id_a, sizeof id_a), 0);
  ASSERT_NE(GetFileInformationByHandleEx(b.get(), FileIdInfo, &id_b, sizeof id_b), 0);
  // A file id is unique only within its volume, so both parts must match.
  EXPECT_EQ(id_a.VolumeSerialNumber, id_b.VolumeSerialNumber);
  EXPECT_EQ(0, std::memcmp(&id_a.FileId, &id_b.FileId, sizeof id_a.FileId));
  DeleteFileW(link);
  DeleteFileW(name);
}

class Offsets : public testing::TestWithParam<std::uint64_t> {};

TEST_P(Offsets, OverlappedCarriesTheWholeOffset) {
  const OVERLAPPED where = at(GetParam());
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ((std::uint64_t{where.OffsetHigh} << 32U) | where.Offset, GetParam());
}

// The last offset that fits the low half, the first that needs the high half, and one that fills
// both.
INSTANTIATE_TEST_SUITE_P(AroundFourGiB, Offsets,
                         testing::Values(std::uint64_t{0xFFFFFFFF}, std::uint64_t{1} << 32U,
                                         (std::uint64_t{5} << 30U) + 7));

}  // namespace
