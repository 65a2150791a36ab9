// The reference a block tool is measured against: a byte-at-a-time copy through stdio.
//   bytewise extract SOURCE DESTINATION OFFSET COUNT
//   bytewise insert  TARGET SOURCE OFFSET
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Offsets and counts as 64-bit numbers, on a 32-bit system too (the build sets
// _FILE_OFFSET_BITS=64, which makes off_t 64-bit).
off_t number(const char* text) { return static_cast<off_t>(std::strtoll(text, nullptr, 10)); }

bool close_all(std::FILE* written, std::FILE* read) {
  const bool written_closed = std::fclose(written) == 0;
  return std::fclose(read) == 0 && written_closed;
}

int extract(const char* source_name, const char* destination_name, off_t offset, off_t count) {
  std::FILE* source = std::fopen(source_name, "rb");
  std::FILE* destination = std::fopen(destination_name, "wb");
  if (source == nullptr || destination == nullptr || ::fseeko(source, offset, SEEK_SET) != 0) {
    return 1;
  }
  for (off_t i = 0; i != count; ++i) {
    const int c = std::getc(source);
    if (c == EOF || std::putc(c, destination) == EOF) {
      break;
    }
  }
  return close_all(destination, source) ? 0 : 1;
}

int insert(const char* target_name, const char* source_name, off_t offset) {
  std::FILE* source = std::fopen(source_name, "rb");
  std::FILE* target = std::fopen(target_name, "r+b");
  if (source == nullptr || target == nullptr || ::fseeko(target, offset, SEEK_SET) != 0) {
    return 1;
  }
  for (int c = std::getc(source); c != EOF; c = std::getc(source)) {
    if (std::putc(c, target) == EOF) {
      break;
    }
  }
  return close_all(target, source) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "extract") == 0) {
    return extract(argv[2], argv[3], number(argv[4]), number(argv[5]));
  }
  if (argc == 5 && std::strcmp(argv[1], "insert") == 0) {
    return insert(argv[2], argv[3], number(argv[4]));
  }
  static_cast<void>(
      std::fputs("usage: bytewise extract SOURCE DESTINATION OFFSET COUNT\n"
                 "       bytewise insert TARGET SOURCE OFFSET\n",
                 stderr));
  return 2;
}
