#include "folder.h"

#include <algorithm>
#include <fstream>
#include <random>

namespace testing_support {

std::filesystem::path from_utf8(const std::string& name) {
  return {std::u8string(name.begin(), name.end())};
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

Folder::Folder(const std::filesystem::path& parent) {
  std::random_device random;
  do {
    folder_ = parent / ("blocktools-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(folder_));
}

Folder::~Folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string Folder::path(const std::string& name) const { return utf8(folder_ / from_utf8(name)); }

void Folder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(folder_ / from_utf8(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Folder::read(const std::string& name) const {
  std::ifstream file(folder_ / from_utf8(name), std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool Folder::exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(
      std::filesystem::symlink_status(folder_ / from_utf8(name), ignored));
}

}  // namespace testing_support
