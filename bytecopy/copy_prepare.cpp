#include <utility>

#include "bytecopy/buffer.h"
#include "bytecopy/copy.h"
#include "bytecopy/drop_behind.h"
#include "bytecopy/file_calls.h"

namespace bytecopy {
namespace {

// A block that the smallest buffer a run takes however little memory it may have (four
// pages) holds, for which the memory the run may take is not read.
constexpr std::uint64_t small_block = 4 * small_buffer_size;

// Gives `file` the kind, length and identity of `found`, the status of the file open in it.
void fill_in_status(OpenFile& file, const std::optional<platform::FileStatus>& found) {
  if (found) {
    file.kind = found->kind;
    file.length = found->size;
    file.identity = found->identity;
  }
}

// Opens the source, refused when it can't be read from (a folder).
std::optional<Fault> open_source(const std::string& name, OpenFile& source) {
  source.handle = UniqueHandle(open_for_reading(name));
  if (!source.handle.is_open()) {
    return Fault::cannot_open;
  }
  const auto found = status(source.handle.get());
  fill_in_status(source, found);
  if (!found || found->directory) {
    return Fault::cannot_open;
  }
  return std::nullopt;
}

// Opens the destination, created when missing, and refuses one that is the source, or
// standard output's own file, where the tool's lines would mix with the bytes.
std::optional<Fault> open_destination(const std::string& name, const Writing& writing,
                                      OpenDestination& destination, const OpenFile& source,
                                      const std::optional<platform::FileStatus>& output) {
  // Opening a FIFO would release a reader waiting on it, with nothing to read.
  const bool at_offset = writing.way == Writing::Way::at_offset;
  if (at_offset && names_fifo(name)) {
    return Fault::cannot_position;
  }
  platform::Destination opened = open_for_writing(name, !at_offset);
  destination.file.handle = UniqueHandle(opened.handle);
  destination.naming.folder = UniqueHandle(opened.folder);
  destination.naming.done = opened.name_to_give.empty();
  destination.naming.name = std::move(opened.name_to_give);
  destination.naming.takes_found_file = at_offset;
  destination.naming.source = source.identity;
  if (output && output->kind.positionable) {
    destination.naming.output = output->identity;
  }
  if (!destination.file.handle.is_open()) {
    return opened.fifo_without_reader ? Fault::cannot_position : Fault::cannot_create;
  }
  fill_in_status(destination.file, opened.status);
  if (!opened.status) {
    return Fault::cannot_create;
  }
  if (destination.file.identity == source.identity) {
    return Fault::same_file;
  }
  if (output && output->kind.positionable && output->identity == destination.file.identity) {
    return Fault::cannot_create;
  }
  if (at_offset && !position_at(destination.file.handle.get(), writing.offset)) {
    return Fault::cannot_position;
  }
  return std::nullopt;
}

}  // namespace

std::variant<PreparedCopy, Fault> prepare(const Request& request) {
  PreparedCopy files(request);
  if (const auto refused = open_source(request.source, files.source_)) {
    return *refused;
  }
  // Standard output's own file, or pipe, as the source would have the tool's lines read
  // into the block. A pipe or a terminal written as the destination keeps them apart, in
  // order.
  const auto output = standard_output_file();
  if (output && output->identity == files.source_.identity) {
    return Fault::cannot_open;
  }
  // Read while no file has changed, as it takes memory.
  const auto bound = files.block_bound();
  if (!bound || *bound > small_block) {
    files.room_ = memory_room("");
  }
  if (const auto refused = open_destination(request.destination, request.writing,
                                            files.destination_, files.source_, output)) {
    return *refused;
  }
  // A block that the memory holds beside the cache of what other programs keep there (half
  // of the room) keeps its cache; a larger one gives it back once as much data is written.
  // One of a window or less is never given back, as that would cost more than the cache it
  // could spare.
  const auto count = files.wanted().count;
  if (files.room_ && files.source_.kind.regular && files.destination_.file.kind.regular && count &&
      *count > DropBehind::window) {
    files.give_back_after_ = *files.room_ / 2;
  }
  return files;
}

}  // namespace bytecopy
