#include "bytecopy/open_files.h"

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
  pair.source.fd = FileDescriptor(platform::open_for_reading(source_name));
  if (!pair.source.fd.is_open()) {
    return Fault::cannot_open;
  }
  if (const auto source = describe(pair.source); !source || source->directory) {
    return Fault::cannot_open;
  }

  OpenFile& target = pair.destination;
  const platform::Destination opened =
      platform::open_for_writing(destination_name, writing == Writing::from_start);
  target.fd = FileDescriptor(opened.handle);
  target.created = opened.created;
  if (!target.fd.is_open()) {
    return opened.fifo_without_reader ? Fault::cannot_position : Fault::cannot_create;
  }
  const auto refuse = [&](Fault fault) {
    remove_if_created(target, destination_name);
    return fault;
  };
  if (!describe(target)) {
    return refuse(Fault::cannot_create);
  }
  if (target.identity == pair.source.identity) {
    return refuse(Fault::same_file);
  }
  // Standard output's own file, or pipe, would mix the tool's lines into the bytes: as
  // the source, they would be read into the block. A pipe or a terminal written as the
  // destination keeps them apart, in order.
  if (const auto output = platform::standard_output_file()) {
    if (output->identity == pair.source.identity) {
      return refuse(Fault::cannot_open);
    }
    if (output->kind.regular && output->identity == target.identity) {
      return refuse(Fault::cannot_create);
    }
  }
  return pair;
}

void remove_if_created(const OpenFile& file, const std::string& name) {
  if (!file.created) {
    return;
  }
  const auto named = platform::status_of(name);
  if (named && named->identity == file.identity && named->kind.size == 0) {
    // Left in place if that fails: it is empty, and the run reports its own failure.
    platform::remove(name);
  }
}

std::variant<CopyEnd, Fault> copy_and_close(const Endpoint& from, OpenFile& destination,
                                            std::uint64_t offset,
                                            std::optional<std::uint64_t> count) {
  const CopyEnd end = copy_block(from, destination.at(offset), count);
  const bool closed = destination.fd.close();
  if (end == CopyEnd::read_failed) {
    return Fault::read_failed;
  }
  if (end == CopyEnd::write_failed || !closed) {
    return Fault::write_failed;
  }
  return end;
}

}  // namespace bytecopy
