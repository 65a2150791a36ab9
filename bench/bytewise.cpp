// The reference a block tool is measured against: a byte-at-a-time copy through stdio.
//   bytewise extract SOURCE DESTINATION OFFSET COUNT
//   bytewise insert  TARGET SOURCE OFFSET
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long number(const char* text) { return std::strtol(text, nullptr, 10); }

bool close_all(std::FILE* written, std::FILE* read) {
  const bool written_closed = std::fclose(written) == 0;
  return std::fclose(read) == 0 && written_closed;
}

int extract(const char* source_name, const char* destination_name, long offset, long count) {
  std::FILE* source = std::fopen(source_name, "rb");
  std::FILE* destination = std::fopen(destination_name, "wb");
  if (source == nullptr || destination == nullptr || std::fseek(source, offset, SEEK_SET) != 0) {
    return 1;
  }
  for (long i = 0; i != count; ++i) {
    const int c = std::getc(source);
    if (c == EOF || std::putc(c, destination) == EOF) {
      break;
    }
  }
  return close_all(destination, source) ? 0 : 1;
}

int insert(const char* target_name, const char* source_name, long offset) {
  std::FILE* source = std::fopen(source_name, "rb");
  std::FILE* target = std::fopen(target_name, "r+b");
  if (source == nullptr || target == nullptr || std::fseek(target, offset, SEEK_SET) != 0) {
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
