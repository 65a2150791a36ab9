// The byte copy's one way to the system: every call it makes of the platform files
// (platform.h), which give what the system said. Each rule that holds on every system for
// opening, reading, writing and positioning files and for finding their holes is applied
// here, once; the calls that no such rule touches (a file's status, its length set, the
// kernel's copy, advice, closing) are passed on as they are, and platform.h says what each
// does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bytecopy/endpoint.h"
#include "bytecopy/platform.h"

namespace bytecopy {

// platform::open_for_reading and open_for_writing, and names_fifo, for a name that can name
// a file (not empty, and without a NUL byte, which would open another file, the one named
// by its first part); nothing is opened for any other (no_handle(), and no FIFO).
platform::Handle open_for_reading(const std::string& name);
platform::Destination open_for_writing(const std::string& name, bool wait_for_reader);
bool names_fifo(const std::string& name);

// Sets the position of `handle`, whose writes go in order, to `offset`; false when a file
// can't be written there (past the largest offset, or with no position to set). A block
// written anywhere else would land in the wrong place.
[[nodiscard]] bool position_at(platform::Handle handle, std::uint64_t offset);

// Reads at most `buffer.size()` bytes at `position` of a positionable source, or in order;
// the number read, 0 at the source's end (for a positionable one, at the largest offset),
// nothing on an error.
std::optional<std::size_t> read_some(const Endpoint& from, std::uint64_t position,
                                     std::span<char> buffer);

// Writes all of `bytes` at `position` of a positionable destination, or in order; false on
// an error, a write that takes no byte, or bytes that would reach past the largest offset.
// A destination without a name takes it after the first bytes are in it; one that goes on
// in another file then (named) has them written again there.
bool write_all(const Endpoint& to, std::uint64_t position, std::span<const char> bytes);

// Gives a destination without a name its name (Naming), if it has none yet: `kept` when
// the bytes written so far are under that name, `moved` when the destination's handle now
// leads to another file that has it (platform::name_file), which holds none of them, and
// `failed` when the name can't be given, or the file found under it is one the destination
// may not be (Naming::source, Naming::output).
enum class Named { kept, moved, failed };
Named named(const Endpoint& to);

// platform::start_writing_out, write_out, advise_not_needed and zero_range for `size` bytes
// at `offset`, where a range of no bytes is nothing (the system would take it as all of the
// rest of the file, or refuse it): done at once.
platform::WritingOut start_writing_out(platform::Handle handle, std::uint64_t offset,
                                       std::uint64_t size);
platform::WritingOut write_out(platform::Handle handle, std::uint64_t offset, std::uint64_t size);
void advise_not_needed(platform::Handle handle, std::uint64_t offset, std::uint64_t size);
platform::Zeroing zero_range(platform::Handle handle, std::uint64_t offset, std::uint64_t size);

// Where the file's next data at or after `position` begins, or the next hole; `nothing_left`
// when there is none from `position` on; nothing on an error. A file whose holes the system
// doesn't know is all data.
std::optional<std::uint64_t> next_data(platform::Handle handle, std::uint64_t position,
                                       std::uint64_t nothing_left);
std::optional<std::uint64_t> next_hole(platform::Handle handle, std::uint64_t position,
                                       std::uint64_t nothing_left);

// The calls passed on as they are.
using platform::advise_sequential;
using platform::close;
using platform::copies_on_server;
using platform::copy_range;
using platform::free_blocks;
using platform::memory_room;
using platform::page_size;
using platform::pages_in_cache;
using platform::set_length;
using platform::standard_output_file;
using platform::status;

}  // namespace bytecopy
