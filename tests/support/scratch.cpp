#include "scratch.h"

namespace testing_support {

Outcome Scratch::run_args(const std::string& program, const std::vector<std::string>& arguments,
                          Locale locale) const {
  Invocation invocation = in_folder(arguments);
  invocation.locale = locale;
  return run(program, invocation);
}

Invocation Scratch::in_folder(const std::vector<std::string>& arguments) const {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = folder().string();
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
