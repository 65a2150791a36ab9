// What the console conventions need of the system: standard input and output, their
// character set and line ends. One implementation per system
// (platform_posix.cpp, platform_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bytecopy/handle.h"

namespace dialogue::platform {

// A code page as Windows numbers them; 65001 is UTF-8.
using CodePage = unsigned;
constexpr CodePage utf8 = 65001;
constexpr CodePage cp437 = 437;

// The line end of the system's text.
extern const std::string_view line_end;

// The most bytes of input that a name the system can open may take: the longest name in
// bytes of UTF-8 on Linux; on Windows, where names are counted in UTF-16 units, a bound that
// typed_name makes exact.
extern const std::size_t longest_name;

// A write that fails (a pipe without a reader, a file over the size limit) is reported by
// the write itself instead of a signal that ends the tool.
void keep_failed_writes_as_errors();

// Standard input, output and error, when the tool was started without them, are /dev/null:
// otherwise the files the tool opens would take their places, and its own lines would be
// written into the destination.
void hold_standard_streams();

// The character set in which the console shows text.
CodePage console_code_page();

// The most bytes that next_in_code_page gives at a time.
constexpr std::size_t piece_bytes = 1024;

// Gives the bytes in `code_page`, which is not UTF-8, of the characters at the start of
// `utf8_text` into `bytes`, and takes those characters off the text: at least one, unless
// the text is empty. A character the code page lacks becomes what the system makes of it:
// on Windows the look-alike that the code page's table gives ("\u00f3" as "o" in 20127),
// or '?' where it gives none; elsewhere, where it is always 437, '?' (cp437_next). Takes no
// memory. The conversion of in_pieces and encode (encoding.h).
std::size_t next_in_code_page(std::string_view& utf8_text, CodePage code_page,
                              std::span<char, piece_bytes> bytes);

// Sets `out` up for the tools' text: written as bytes, with no conversion of its own, and
// at once when it is a console. Gives whether it is one.
bool prepare_output(std::FILE* out);

// Whether `out` goes to a disk (a block device), where text written at its position would
// overwrite what the disk holds.
bool is_disk(std::FILE* out);

// Writes `utf8_text` on `out`: on a console that has a call of its own for text (Windows),
// through that call, whatever the console's code page; otherwise as its bytes in
// `code_page`, a piece at a time, taking no memory. Gives whether the console's own call
// showed it. A failed write is not reported: standard output is the only channel a tool has.
bool write_text(std::FILE* out, std::string_view utf8_text, CodePage code_page);

// Standard input, read as bytes, through the system's handle of it.
using Input = bytecopy::platform::Handle;
Input standard_input();
// Reads at most `size` bytes; the number read, 0 at the end of the input or on an error. An
// input that has nothing yet is waited for (on POSIX systems, one left non-blocking, and a
// terminal whose read times out, which ends at its end-of-file character: read_waiting).
std::size_t read_input(Input input, char* buffer, std::size_t size);
// Reads at most `size` bytes that the terminal or console `input` has been given already,
// without waiting for more; the number read, 0 when none is waiting.
std::size_t read_ready(Input input, char* buffer, std::size_t size);
// The input's offset, or a negative value when it can't be positioned (a pipe, a console).
std::int64_t input_offset(Input input);
// Sets the offset of an input that can be positioned; nothing is to be done if it fails.
void set_input_offset(Input input, std::int64_t offset);
// Whether the input is a terminal or a console, which hands over a whole line at a time.
bool is_terminal(Input input);
// Whether `byte`, read from the terminal or console `input`, ends the line typed on it, as the
// terminal's modes make its line ends now.
bool ends_typed_line(Input input, char byte);

// A name typed in the dialogue, from the console's input character set to the UTF-8 in
// which names are opened; nothing for a name longer than the longest the system opens.
std::optional<std::string> typed_name(std::string bytes);

// The tool's last step. A console that is the tool's own (Windows gives one to a program
// started by a double click in Explorer) closes with it, and its last lines with it: when
// standard input and output are such a console, `ask` is called to show the line that asks
// for Enter, and the tool waits for Enter or for the end of the input. Keys pressed before
// the line is shown, and what is typed before Enter, are dropped. Nothing otherwise, and
// nothing where a terminal outlives the programs run on it.
void wait_if_console_closes(const std::function<void()>& ask);

}  // namespace dialogue::platform
