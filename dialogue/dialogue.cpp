#include "dialogue/dialogue.h"

#include <utility>

#include "dialogue/console_input.h"
#include "dialogue/reading.h"

namespace dialogue {
namespace {

constexpr std::string_view credit = "Orvella (https://www.orvella.example)";

Answers::Answer from_argument(const Question& question, std::string_view argument) {
  if (question.kind == AnswerKind::name) {
    if (auto name = argument_name(argument)) {
      return std::move(*name);
    }
  } else if (auto number = argument_number(argument)) {
    return *number;
  }
  return std::monostate{};
}

// An answer typed in the dialogue. A name longer than any the system can open, and a number
// too long to hold, have no value and are the last answer: the rest of that word would be
// read as the next ones, and an endless one would be read for ever. That holds for a word
// over the limit in bytes, cut short by read_word, and for one over the limit as the system
// counts a name (typed_name, on Windows in UTF-16 units), read to its end.
struct TypedAnswer {
  Answers::Answer answer;
  bool last = false;
};

TypedAnswer from_console(const Question& question, ConsoleInput& reader) {
  TypedAnswer typed;
  if (question.kind == AnswerKind::name) {
    Word word = read_word(reader, platform::longest_name);
    if (word.kind == Word::Kind::word) {
      auto name = platform::typed_name(std::move(word.text));
      typed.last = !name.has_value();
      if (name) {
        typed.answer = std::move(*name);
      }
    }
    typed.last = typed.last || word.kind == Word::Kind::too_long;
  } else {
    const Number number = read_number(reader);
    if (number.kind == Number::Kind::value) {
      typed.answer = number.value;
    }
    typed.last = number.kind == Number::Kind::too_long;
  }
  return typed;
}

// The prompt without its closing ": ", as the failure line names the parameter.
std::string_view parameter_name(std::string_view prompt) {
  constexpr std::string_view ending = ": ";
  if (prompt.ends_with(ending)) {
    prompt.remove_suffix(ending.size());
  }
  return prompt;
}

}  // namespace

std::optional<std::size_t> Answers::first_missing() const {
  for (std::size_t i = 0; i < answers_.size(); ++i) {
    if (!has_value(i)) {
      return i;
    }
  }
  return std::nullopt;
}

Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console,
                     platform::Input input) {
  Answers answers;
  if (arguments.size() == form.questions.size()) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      answers.add(from_argument(form.questions[i], arguments[i]));
    }
    return answers;
  }
  console.show("\n");
  console.show(form.title);
  console.show("\n");
  console.show(credit);
  console.show("\n\n");
  ConsoleInput reader(input);
  for (const Question& question : form.questions) {
    console.show_now(question.prompt);
    TypedAnswer typed = from_console(question, reader);
    answers.add(std::move(typed.answer));
    if (typed.last) {
      break;
    }
  }
  reader.leave_rest();
  // The questions that were not asked have no value.
  while (answers.size() < form.questions.size()) {
    answers.add_none();
  }
  return answers;
}

Answers take_answers(const Form& form, std::span<const std::string> arguments, Console& console) {
  return take_answers(form, arguments, console, platform::standard_input());
}

int refuse_missing(const Form& form, std::size_t missing, Console& console) {
  console.show("Valor no válido: ");
  console.show(parameter_name(form.questions[missing].prompt));
  return console.fail("\n");
}

}  // namespace dialogue
