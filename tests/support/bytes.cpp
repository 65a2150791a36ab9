#include "bytes.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace testing_support {

std::string awkward_bytes() {
  using namespace std::string_literals;
  return "\xFF\x1A\x00\r\nline\r\n\x00\x1A\xFF\r\x0A\x0D"s;
}

std::size_t in_memory(std::uint64_t n) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(n, SIZE_MAX));
}

void place(std::string& bytes, std::uint64_t offset, const std::string& block) {
  const std::size_t at = in_memory(offset);
  bytes.resize(std::max(bytes.size(), at + block.size()), '\0');
  bytes.replace(at, block.size(), block);
}

std::string difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return "";
  }
  const auto mismatch =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
         " were expected, first difference at offset " +
         std::to_string(mismatch.first - actual.begin());
}

std::string pattern(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(generator() & 0xFFU);
  }
  return bytes;
}

}  // namespace testing_support
