#include "scratch.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

namespace testing_support {

Scratch::Scratch() {
  std::string templ = (std::filesystem::temp_directory_path() / "blocktools-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("mkdtemp");
  }
  folder_ = templ;
}

Scratch::~Scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string Scratch::path(const std::string& name) const { return (folder_ / name).string(); }

void Scratch::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scratch::read(const std::string& name) const {
  std::ifstream file(path(name), std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool Scratch::exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path(name), ignored));
}

Outcome Scratch::run_args(const std::string& program, const std::vector<std::string>& arguments,
                          Locale locale) const {
  Invocation invocation = in_folder(arguments);
  invocation.locale = locale;
  return run(program, invocation);
}

Invocation Scratch::in_folder(const std::vector<std::string>& arguments) const {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = folder_.string();
  return invocation;
}

Outcome Scratch::run_dialogue(const std::string& program, const std::string& input,
                              Locale locale) const {
  Invocation invocation = in_folder({});
  invocation.input = input;
  invocation.locale = locale;
  return run(program, invocation);
}

}  // namespace testing_support
