#include <utility>

#include "bytecopy/copy.h"
#include "bytecopy/platform.h"

namespace bytecopy {
namespace {

// The status of the file open in `file`, whose kind and identity `file` takes; nothing
// when it can't be read.
std::optional<platform::FileStatus> describe(OpenFile& file) {
  auto status = platform::status(file.fd.get());
  if (status) {
    file.kind = status->kind;
    file.identity = status->identity;
  }
  return status;
}

}  // namespace

std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name, Writing writing) {
  FilePair pair;
  pair.source.name = source_name;
  pair.source.fd = FileDescriptor(platform::open_for_reading(source_name));
  if (!pair.source.fd.is_open()) {
    return Fault::cannot_open;
  }
  if (const auto source = describe(pair.source); !source || source->directory) {
    return Fault::cannot_open;
  }
  // Standard output's own file, or pipe, as the source would have the tool's lines read
  // into the block. A pipe or a terminal written as the destination keeps them apart, in
  // order.
  const auto output = platform::standard_output_file();
  if (output && output->identity == pair.source.identity) {
    return Fault::cannot_open;
  }
  // Opening a FIFO would release a reader waiting on it, with nothing to read.
  if (writing == Writing::at_offset && platform::names_fifo(destination_name)) {
    return Fault::cannot_position;
  }

  OpenFile& target = pair.destination;
  target.name = destination_name;
  platform::Destination opened =
      platform::open_for_writing(destination_name, writing == Writing::from_start);
  target.fd = FileDescriptor(opened.handle);
  target.created = opened.created;
  target.name_to_give = std::move(opened.name_to_give);
  if (!target.fd.is_open()) {
    return opened.fifo_without_reader ? Fault::cannot_position : Fault::cannot_create;
  }
  const auto refuse = [&](Fault fault) {
    discard(target);
    return fault;
  };
  if (!describe(target)) {
    return refuse(Fault::cannot_create);
  }
  if (target.identity == pair.source.identity) {
    return refuse(Fault::same_file);
  }
  if (output && output->kind.regular && output->identity == target.identity) {
    return refuse(Fault::cannot_create);
  }
  return pair;
}

void discard(OpenFile& file) {
  // One without a name is gone once closed; one with its name is left in place when it
  // can't be removed safely: it is empty, and the run reports its own failure.
  if (file.created && file.name_to_give.empty() && file.fd.is_open()) {
    platform::close_and_remove_if_alone(file.fd.release(), file.name);
  }
  static_cast<void>(file.fd.close());
}

bool can_write_at(const OpenFile& file, std::uint64_t offset) {
  return platform::can_position(file.fd.get(), offset);
}

}  // namespace bytecopy
