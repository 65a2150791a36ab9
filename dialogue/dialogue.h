// The parameter intake of both tools: every answer from the command line when it holds
// exactly one argument per question, otherwise through a dialogue on the console. The
// process's phases around it: process.h.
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
// `console`, each prompt written out before its answer is read from `input`; no answer is
// rejected or asked again. A name longer than any the system can open, or a number too long
// (read_number), ends the dialogue there: neither it nor any answer after it has a value,
// and no prompt follows. The dialogue's last step leaves `input` to its next reader
// (ConsoleInput::leave_rest): just past the last byte the dialogue looked at, where it can
// be positioned; on a terminal, without what is left of the line typed so far.
Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console,
                     platform::Input input);

// take_answers with standard input as the dialogue's input.
Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console);

// The failure line for the answer at `missing`, which has no value; no file is touched. The
// exit status, 1.
int refuse_missing(const Form& form, std::size_t missing, Console& console);

}  // namespace dialogue
