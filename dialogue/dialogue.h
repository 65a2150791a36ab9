// The parameter intake of both tools: every answer from the command line when it holds
// exactly one argument per question, otherwise through a dialogue on the console.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dialogue/console.h"

namespace dialogue {

enum class AnswerKind { name, number };

struct Question {
  std::string_view prompt;  // shown as it stands; it ends with ": "
  AnswerKind kind;
};

struct Form {
  std::string_view title;
  std::span<const Question> questions;
};

// One answer per question, in the form's order; an answer may have no value.
class Answers {
 public:
  using Answer = std::variant<std::monostate, std::string, std::uint64_t>;

  void add(Answer answer) { answers_.push_back(std::move(answer)); }
  // An answer without a value.
  void add_none() { answers_.emplace_back(); }

  std::size_t size() const { return answers_.size(); }
  bool has_value(std::size_t index) const {
    return !std::holds_alternative<std::monostate>(answers_.at(index));
  }
  bool is_name(std::size_t index) const {
    return std::holds_alternative<std::string>(answers_.at(index));
  }

  // The index of the first answer without a value, if any.
  std::optional<std::size_t> first_missing() const;

  // Only for an answer that has a value of that kind.
  const std::string& name(std::size_t index) const {
    return std::get<std::string>(answers_.at(index));
  }
  std::uint64_t number(std::size_t index) const {
    return std::get<std::uint64_t>(answers_.at(index));
  }

 private:
  std::vector<Answer> answers_;
};

// Takes every answer of `form`. `arguments` are the command-line arguments without the
// program's own name, in UTF-8. In dialogue mode the banner and each prompt go to
// `console`, each prompt written out before its answer is read from `input`, which is left
// just past the last byte the dialogue looked at; no answer is rejected or asked again. A
// name longer than any the system can open, or a number too long (read_number), ends the
// dialogue there: neither it nor any answer after it has a value, and no prompt follows.
Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console,
                     platform::Input input);

// The phases of a tool's main, in their order.

// Prepares the process for a run, before anything else: a shortage of memory ends the tool
// (end_short_of_memory), standard streams that are missing are held by /dev/null, and a
// failed write is reported by the write instead of a signal.
void prepare_process();

// The command line's arguments, without the program's own name, in UTF-8; Windows hands
// them to wmain in UTF-16.
#if defined(_WIN32)
std::vector<std::string> command_line(int argc, const wchar_t* const* argv);
#else
std::vector<std::string> command_line(int argc, const char* const* argv);
#endif

// take_answers with standard input as the dialogue's input.
Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console);

// The failure line for the answer at `missing`, which has no value; no file is touched. The
// exit status, 1.
int refuse_missing(const Form& form, std::size_t missing, Console& console);

// The tool's last step: on a console that closes when the tool ends, a line that asks for
// Enter, and the wait for it. Gives `status` back, the tool's exit status.
int finish(int status, Console& console);

// Ends the tool when the system has no memory for it (set as the new-handler, before the
// tool takes any): its one line, taking no memory, and status 1. Nothing that a run needs
// once it has begun to change a file is taken from operator new.
[[noreturn]] void end_short_of_memory();

}  // namespace dialogue
