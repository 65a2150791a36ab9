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
// name longer than any the system can open ends the dialogue there: neither it nor any
// answer after it has a value, and no prompt follows.
Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console,
                     platform::Input input);

// The tool's run, given answers that all have a value; it gives the exit status.
using Run = int (*)(const Answers& answers, Console& console);

struct Tool {
  const Form& form;
  Run run;
};

// The tool that this program is, defined by its own entry.
extern const Tool this_tool;

// The whole life of a tool: the intake, then either the failure line for the first answer
// without a value (status 1, no file touched) or the run; last, on a console that closes
// when the tool ends, a line that asks for Enter, and the wait for it.
int run_tool(const Tool& tool, std::span<const std::string> arguments);

// Ends the tool when the system has no memory for it (set as the new-handler, before the
// tool takes any): its one line, taking no memory, and status 1. Nothing that a run needs
// once it has begun to change a file is taken from operator new.
[[noreturn]] void end_short_of_memory();

}  // namespace dialogue
