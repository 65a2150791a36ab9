// Arbitrary input to the intake of either tool. The first byte chooses the tool, the mode
// and the console's encoding; the rest is standard input in dialogue mode, or argument
// vectors split at NUL bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corvain/extraction.h"
#include "dialogue/dialogue.h"
#include "dialogue/reading.h"
#include "tamsel/insertion.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool has_white(const std::string& text) {
  for (const char c : text) {
    if (dialogue::is_white(static_cast<unsigned char>(c))) {
      return true;
    }
  }
  return false;
}

// Takes the answers from `input` given as a pipe or as a file; also gives what is left
// unread of it.
std::pair<dialogue::Answers, std::string> take(const dialogue::Form& form,
                                               const std::vector<std::string>& arguments,
                                               dialogue::Console& console, const std::string& input,
                                               bool piped) {
  int in = -1;
  if (piped) {
    int ends[2] = {-1, -1};
    require(::pipe(ends) == 0);
    require(::write(ends[1], input.data(), input.size()) == static_cast<ssize_t>(input.size()));
    ::close(ends[1]);
    in = ends[0];
  } else {
    in = memfd_create("input", MFD_CLOEXEC);
    require(in >= 0);
    require(::write(in, input.data(), input.size()) == static_cast<ssize_t>(input.size()));
    require(::lseek(in, 0, SEEK_SET) == 0);
  }
  dialogue::Answers answers = dialogue::take_answers(form, arguments, console, in);
  std::string left;
  char byte = 0;
  while (::read(in, &byte, 1) == 1) {
    left.push_back(byte);
  }
  ::close(in);
  return {std::move(answers), left};
}

bool same(const dialogue::Answers& a, const dialogue::Answers& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.has_value(i) != b.has_value(i) || a.is_name(i) != b.is_name(i)) {
      return false;
    }
    if (a.has_value(i) && (a.is_name(i) ? a.name(i) != b.name(i) : a.number(i) != b.number(i))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  const dialogue::Form& form = (data[0] & 1U) != 0 ? corvain::form : tamsel::form;
  const bool from_arguments = (data[0] & 2U) != 0;
  dialogue::Console console(
      (data[0] & 4U) != 0 ? dialogue::platform::utf8 : dialogue::platform::cp437, sink);
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> arguments;
  std::string input;
  if (from_arguments) {
    std::size_t start = 0;
    for (std::size_t end = rest.find('\0'); start <= rest.size(); end = rest.find('\0', start)) {
      if (end == std::string::npos) {
        end = rest.size();
      }
      arguments.push_back(rest.substr(start, end - start));
      start = end + 1;
    }
  } else {
    input = rest;
  }
  // The same input as a file, read in blocks and set back, and as a pipe, read a byte at a
  // time: the same answers, and the same bytes left after them.
  const auto [answers, left] = take(form, arguments, console, input, false);
  if (input.size() < 65536) {
    const auto [piped_answers, piped_left] = take(form, arguments, console, input, true);
    require(piped_left == left);
    require(same(piped_answers, answers));
  }
  require(input.ends_with(left));

  const bool argument_mode = arguments.size() == form.questions.size();
  require(answers.size() == form.questions.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers.has_value(i)) {
      continue;
    }
    const bool name_asked = form.questions[i].kind == dialogue::AnswerKind::name;
    require(answers.is_name(i) == name_asked);
    if (name_asked) {
      const std::string& name = answers.name(i);
      require(!name.empty());
      require(!dialogue::is_white(static_cast<unsigned char>(name.front())) &&
              !dialogue::is_white(static_cast<unsigned char>(name.back())));
      // A name typed on the console is one word; an argument may hold blanks inside.
      require(argument_mode || !has_white(name));
      if (argument_mode) {
        require(arguments[i].find(name) != std::string::npos);
      }
    } else if (argument_mode) {
      require(answers.number(i) == dialogue::argument_number(arguments[i]));
    }
  }
  const auto missing = answers.first_missing();
  require(!missing || (*missing < answers.size() && !answers.has_value(*missing)));
  return 0;
}
