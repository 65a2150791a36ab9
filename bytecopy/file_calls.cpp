#include "bytecopy/file_calls.h"

#include <algorithm>

#include "utf16/utf16.h"

namespace bytecopy {

using platform::largest_offset;

// The console gives a name that the system can't take as it was typed with this byte in it,
// so that it is refused here.
static_assert(utf16::refused_byte == '\0');

namespace {

// Whether `name` can name a file. A name that no file can have is how the console refuses
// one that the system can't take as it was typed.
bool names_a_file(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

}  // namespace

platform::Handle open_for_reading(const std::string& name) {
  return names_a_file(name) ? platform::open_for_reading(name) : platform::no_handle();
}

platform::Destination open_for_writing(const std::string& name, bool wait_for_reader) {
  return names_a_file(name) ? platform::open_for_writing(name, wait_for_reader)
                            : platform::Destination{};
}

bool names_fifo(const std::string& name) {
  return names_a_file(name) && platform::names_fifo(name);
}

bool position_at(platform::Handle handle, std::uint64_t offset) {
  return offset <= largest_offset && platform::set_position(handle, offset);
}

std::optional<std::size_t> read_some(const Endpoint& from, std::uint64_t position,
                                     std::span<char> buffer) {
  if (!from.kind.positionable) {
    return platform::read_next(from.handle, buffer.data(), buffer.size());
  }
  if (position >= largest_offset) {
    return 0;
  }
  const auto size =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), largest_offset - position));
  return platform::read_at(from.handle, position, buffer.data(), size);
}

bool write_all(const Endpoint& to, std::uint64_t position, std::span<const char> bytes) {
  while (!bytes.empty()) {
    if (to.kind.positionable &&
        (position > largest_offset || bytes.size() > largest_offset - position)) {
      return false;
    }
    const auto put = to.kind.positionable
                         ? platform::write_at(to.handle, position, bytes.data(), bytes.size())
                         : platform::write_next(to.handle, bytes.data(), bytes.size());
    if (!put || *put == 0) {
      return false;
    }
    const Named naming = named(to);
    if (naming == Named::failed) {
      return false;
    }
    if (naming == Named::moved) {
      continue;
    }
    bytes = bytes.subspan(*put);
    position += *put;
  }
  return true;
}

Named named(const Endpoint& to) {
  Naming* naming = to.naming;
  if (naming == nullptr || naming->done) {
    return Named::kept;
  }
  const platform::NameGiven given = platform::name_file(
      to.handle, naming->folder.get(), naming->name.c_str(), naming->takes_found_file);
  switch (given.end) {
    case platform::NameGiven::End::named:
      naming->done = true;
      return Named::kept;
    case platform::NameGiven::End::moved: {
      naming->done = true;
      if (given.identity == naming->source ||
          (naming->output && given.identity == *naming->output)) {
        return Named::failed;
      }
      naming->moved_to_length = given.length;
      return Named::moved;
    }
    case platform::NameGiven::End::failed:
      break;
  }
  return Named::failed;
}

platform::WritingOut start_writing_out(platform::Handle handle, std::uint64_t offset,
                                       std::uint64_t size) {
  return size == 0 ? platform::WritingOut::done : platform::start_writing_out(handle, offset, size);
}

platform::WritingOut write_out(platform::Handle handle, std::uint64_t offset, std::uint64_t size) {
  return size == 0 ? platform::WritingOut::done : platform::write_out(handle, offset, size);
}

void advise_not_needed(platform::Handle handle, std::uint64_t offset, std::uint64_t size) {
  if (size > 0) {
    platform::advise_not_needed(handle, offset, size);
  }
}

platform::Zeroing zero_range(platform::Handle handle, std::uint64_t offset, std::uint64_t size) {
  return size == 0 ? platform::Zeroing::done : platform::zero_range(handle, offset, size);
}

namespace {

// Where `found` says the data or the hole begins: `nothing_left` when there is none, and
// `if_unknown` where the system doesn't know the file's holes.
std::optional<std::uint64_t> found_at(const platform::Found& found, std::uint64_t if_unknown,
                                      std::uint64_t nothing_left) {
  switch (found.kind) {
    case platform::Found::Kind::at:
      return found.position;
    case platform::Found::Kind::none:
      return nothing_left;
    case platform::Found::Kind::unknown:
      return if_unknown;
    case platform::Found::Kind::failed:
      break;
  }
  return std::nullopt;
}

}  // namespace

// No hole known: all of the file is data, which goes on until a read finds its end.
std::optional<std::uint64_t> next_data(platform::Handle handle, std::uint64_t position,
                                       std::uint64_t nothing_left) {
  return found_at(platform::seek_data(handle, position), position, nothing_left);
}

std::optional<std::uint64_t> next_hole(platform::Handle handle, std::uint64_t position,
                                       std::uint64_t nothing_left) {
  return found_at(platform::seek_hole(handle, position), nothing_left, nothing_left);
}

}  // namespace bytecopy
