// Sizes of the files and blocks the tests make, in bytes.
#pragma once

#include <cstddef>

namespace testing_support {

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

}  // namespace testing_support
