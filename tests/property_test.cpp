// Random sources, offsets and counts, each result checked against a model of the
// byte-at-a-time copy, and some against dd as a peer.
#include <filesystem>
#include <random>

#include "bytecopy/copy.h"
#include "scratch.h"

namespace {

using bytecopy::buffer_size;
using testing_support::Outcome;

// The seed is fixed, so a run repeats the last one and a failing case can be found again. The C++
// standard sets what the engine gives, and below() takes a plain remainder, so the draws don't
// depend on the library.
constexpr std::uint32_t seed = 20261222;
constexpr int cases = 250;
constexpr std::uint64_t largest = UINT64_MAX;

class Property : public testing_support::Scratch {
 protected:
  // GoogleTest builds a new fixture for each test, so each starts again from the seed, whatever
  // other tests run. Within a test, one draw more or fewer shifts all the cases after it.
  std::mt19937_64 random{seed};

  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : random() % bound; }

  // The braced list is evaluated in full, left to right, before the choice, so the choices not
  // taken have drawn random numbers too. Plain function arguments have no fixed order of
  // evaluation, and the cases would then differ between compilers. The list must not be empty.
  std::uint64_t pick(std::initializer_list<std::uint64_t> choices) {
    return *(choices.begin() + below(choices.size()));
  }

  std::size_t any_size() {
    return static_cast<std::size_t>(
        pick({0, 1, below(64), below(3 * buffer_size + 5), buffer_size}));
  }

  Outcome dd(const std::vector<std::string>& arguments) const {
    return testing_support::run("/bin/dd",
                                {arguments, "", testing_support::Locale::utf8, path(""), {}});
  }
};

TEST_F(Property, ExtractionMatchesModel) {
  int compared_with_dd = 0;
  for (int i = 0; i < cases; ++i) {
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
    const std::string block = source.substr(std::min(offset, size), std::min(count, left));
    ASSERT_EQ(result.out, std::string("\nExtrayendo bytes...") +
                              (complete ? "\nFinalizada la extracción" : ""));
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(testing_support::difference(read("block"), block), "");

    if (i % 20 == 0 && offset <= size + 1) {
      std::vector<std::string> arguments{"if=source", "of=peer", "bs=1M",
                                         "iflag=skip_bytes,count_bytes",
                                         "skip=" + std::to_string(offset)};
      if (count != largest) {
        arguments.push_back("count=" + std::to_string(count));
      }
      ASSERT_EQ(dd(arguments).status, 0);
      ASSERT_EQ(testing_support::difference(read("block"), read("peer")), "");
      ++compared_with_dd;
    }
  }
  EXPECT_GE(compared_with_dd, 5);
}

TEST_F(Property, InsertionMatchesModel) {
  int compared_with_dd = 0;
  for (int i = 0; i < cases; ++i) {
    const bool target_exists = below(5) != 0;
    const std::string target =
        target_exists ? testing_support::pattern(any_size(), static_cast<std::uint32_t>(i)) : "";
    const std::string source =
        testing_support::pattern(any_size(), static_cast<std::uint32_t>(i + cases));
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
      expected.resize(std::max<std::size_t>(expected.size(), offset + source.size()), '\0');
      expected.replace(offset, source.size(), source);
    }
    ASSERT_EQ(result.out, "\nInsertando bytes...\nFinalizada la inserción");
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(testing_support::difference(read("target"), expected), "");

    if (i % 20 == 0) {
      std::filesystem::remove(path("peer"));
      if (target_exists) {
        write("peer", target);
      }
      ASSERT_EQ(dd({"if=source", "of=peer", "bs=1M", "oflag=seek_bytes", "conv=notrunc",
                    "seek=" + std::to_string(offset)})
                    .status,
                0);
      ASSERT_EQ(testing_support::difference(read("target"), read("peer")), "");
      ++compared_with_dd;
    }
  }
  EXPECT_GE(compared_with_dd, 5);
}

}  // namespace
