#include "bytecopy/open_file.h"

#include "bytecopy/file_calls.h"

namespace bytecopy {

Endpoint OpenDestination::at(std::uint64_t offset) {
  Endpoint to = file.at(offset);
  to.naming = &naming;
  return to;
}

bool OpenDestination::close() {
  // One moved to another file has no bytes to write again there.
  const bool has_name = named(at(0)) != Named::failed;
  // Closed even when it can't take its name: then it is gone.
  const bool closed = file.handle.close();
  return has_name && closed;
}

}  // namespace bytecopy
