// A system call made again when a signal interrupted it before it did anything, for the
// POSIX platform files of both libraries (bytecopy/ and dialogue/).
#pragma once

#include <cerrno>

namespace posix_calls {

// Makes `call` until it ends otherwise than interrupted (-1 with errno EINTR); what it gave
// last.
template <class Call>
auto again_if_interrupted(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) {
    result = call();
  }
  return result;
}

}  // namespace posix_calls
