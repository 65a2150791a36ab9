#include "dialogue/reading.h"

namespace dialogue {

std::optional<std::string> argument_name(std::string_view argument) {
  while (!argument.empty() && is_white(static_cast<unsigned char>(argument.front()))) {
    argument.remove_prefix(1);
  }
  while (!argument.empty() && is_white(static_cast<unsigned char>(argument.back()))) {
    argument.remove_suffix(1);
  }
  if (argument.empty()) {
    return std::nullopt;
  }
  return std::string(argument);
}

std::optional<std::uint64_t> argument_number(std::string_view argument) {
  TextReader reader(argument);
  const Number number = read_number(reader);
  if (number.kind != Number::Kind::value) {
    return std::nullopt;
  }
  return number.value;
}

}  // namespace dialogue
