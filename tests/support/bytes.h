// Test data and how two byte strings differ, for every test program, whatever the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Bytes that no text mode would pass unchanged: 0xFF, the DOS end-of-text mark 0x1A,
// NUL, CR LF pairs and a lone CR.
std::string awkward_bytes();

// Empty when `actual` equals `expected`; otherwise their sizes and the first offset where
// they differ, short enough for a test's report.
std::string difference(const std::string& actual, const std::string& expected);

// An offset or a count within bytes that a test holds in memory, as a size_t. A count too
// large for one, as on a 32-bit system, stands for all the rest, as npos does.
std::size_t in_memory(std::uint64_t n);

// Writes `block` over `bytes` at `offset`, zeros filling any gap past their end: what an
// insertion makes of a file.
void place(std::string& bytes, std::uint64_t offset, const std::string& block);

// `size` bytes of a repeatable pseudo-random pattern.
std::string pattern(std::size_t size, std::uint32_t seed);

}  // namespace testing_support
