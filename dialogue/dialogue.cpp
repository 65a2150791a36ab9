#include "dialogue/dialogue.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "dialogue/console_input.h"
#include "dialogue/rules.h"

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

// An answer typed in the dialogue; none at all for a name longer than any the system can
// open, after which the dialogue can't go on: the rest of that word would be read as the
// next answers.
std::optional<Answers::Answer> from_console(const Question& question, ConsoleInput& reader) {
  if (question.kind == AnswerKind::name) {
    Word word = read_word(reader, platform::longest_name);
    switch (word.kind) {
      case Word::Kind::word:
        if (auto typed = platform::typed_name(std::move(word.text))) {
          return std::move(*typed);
        }
        break;
      case Word::Kind::too_long:
        return std::nullopt;
      case Word::Kind::none:
        break;
    }
  } else if (auto number = read_number(reader)) {
    return *number;
  }
  return std::monostate{};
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
    auto answer = from_console(question, reader);
    if (!answer) {
      break;
    }
    answers.add(std::move(*answer));
  }
  // The questions that were not asked have no value.
  while (answers.size() < form.questions.size()) {
    answers.add(std::monostate{});
  }
  return answers;
}

namespace {

// The intake, then either the failure line for the first answer without a value or the
// run; the exit status.
int take_answers_and_run(const Tool& tool, std::span<const std::string> arguments,
                         Console& console) {
  const Answers answers = take_answers(tool.form, arguments, console, platform::standard_input());
  if (const auto missing = answers.first_missing()) {
    console.show("Valor no válido: ");
    console.show(parameter_name(tool.form.questions[*missing].prompt));
    return console.fail("\n");
  }
  return tool.run(answers, console);
}

}  // namespace

int run_tool(const Tool& tool, std::span<const std::string> arguments) {
  platform::hold_standard_streams();
  platform::keep_failed_writes_as_errors();
  Console console(stdout);
  const int status = take_answers_and_run(tool, arguments, console);
  platform::wait_if_console_closes([&console] { console.show_now("\nPulse Intro para salir.\n"); });
  return status;
}

void end_short_of_memory() {
  static_cast<void>(std::fputs("\nMemoria insuficiente.", stdout));
  static_cast<void>(std::fwrite(platform::line_end.data(), 1, platform::line_end.size(), stdout));
  static_cast<void>(std::fflush(stdout));
  // Nothing else is run on the way out, which could ask for memory again.
  std::_Exit(1);
}

}  // namespace dialogue
