// A Windows program on Wine's own console, driven through a pseudo-terminal as a person at a
// terminal would drive it: what the screen shows, when keys can be typed, and how it ends.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "run_tool.h"

namespace wine_console {

// The text as a person reads it from the screen: Wine draws each write between "hide cursor"
// and "show cursor", ends a prompt's trailing blank as "erase line, cursor right", and the
// terminal turns each "\r\n" written into "\r\r\n".
std::string visible(const std::string& drawn);

// Standard streams that are files instead of the terminal, as a shell's "<" and ">" make
// them.
struct Redirection {
  std::string input_file;   // standard input read from this file
  std::string output_file;  // standard output written into this file, created or emptied
};

class Console {
 public:
  // Starts `program` (a .exe, or a program of Wine's own such as cmd) with `arguments` under
  // Wine in `directory`, on a new pseudo-terminal.
  Console(const std::string& program, const std::vector<std::string>& arguments,
          const std::string& directory = ".", const Redirection& redirection = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  Console(Console&&) = delete;
  Console& operator=(Console&&) = delete;

  // Reads what is drawn until `text` is visible or `timeout` has passed.
  bool shows(const std::string& text,
             std::chrono::milliseconds timeout = testing_support::patience);

  // Waits until Wine's console reads keys itself, and has the terminal hand Ctrl+Z over as a
  // key. Keys typed while the terminal is still in canonical mode reach Wine as the terminal
  // edited them (Enter as "\n", echoed twice).
  bool reads_keys(std::chrono::milliseconds timeout = testing_support::patience);

  // Types `keys`; Enter is "\r" on Wine's console.
  bool type(const std::string& keys);

  // Whether the program has ended within `timeout`, reading what it draws meanwhile.
  bool ends_within(std::chrono::milliseconds timeout);

  // Waits for the program to end; its exit status, or -1 when it did not exit normally.
  int exit_status();

  // All that was drawn, escape sequences and all.
  const std::string& drawn() const { return drawn_; }

 private:
  void start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& directory, const Redirection& redirection);
  // Reads what is drawn within `timeout`; false when nothing came.
  bool read_drawn(std::chrono::milliseconds timeout);
  void keep_status(int wait_status);

  int terminal_ = -1;
  int pid_ = -1;
  int status_ = -1;
  std::string drawn_;
};

}  // namespace wine_console
