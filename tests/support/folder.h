// A fresh folder for each test, removed at its end, with helpers to make and read its files
// by their UTF-8 names. Built for every system the tests run on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

class Folder : public ::testing::Test {
 protected:
  // The folder is made in `parent`.
  explicit Folder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~Folder() override;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder(Folder&&) = delete;
  Folder& operator=(Folder&&) = delete;

  // The folder's own path.
  const std::filesystem::path& folder() const { return folder_; }
  // The UTF-8 path of `name` inside the folder.
  std::string path(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // Whether `name` is there, even as a symbolic link that leads nowhere.
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path folder_;
};

// A path from a UTF-8 name, and a path's UTF-8 name.
std::filesystem::path from_utf8(const std::string& name);
std::string utf8(const std::filesystem::path& path);

}  // namespace testing_support
