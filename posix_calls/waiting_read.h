// A read that waits for input where the system gives none yet, for the POSIX platform files of
// both libraries: the dialogue's read of standard input and the copy's read of a source read
// in order.
#pragma once

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "posix_calls/interrupted.h"

namespace posix_calls {

// Whether `fd` is a terminal that doesn't edit lines and whose read gives no byte when none
// comes in time (MIN 0, as `stty -icanon min 0` leaves it); its modes are then in `modes`.
inline bool read_times_out(int fd, termios& modes) {
  return ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) == 0 && modes.c_cc[VMIN] == 0;
}

// Whether `fd` is a terminal that has hung up, whose reads fail with EIO from then on: its
// input has ended. (Another failing read, of a disk say, shows no hangup.) Keeps errno.
inline bool hung_up(int fd) {
  const int error = errno;
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  const bool hung = again_if_interrupted([&] { return ::poll(&ready, 1, 0); }) == 1 &&
                    (ready.revents & POLLHUP) != 0;
  errno = error;
  return hung;
}

// read(2) of at most `size` bytes, where an input that has nothing yet is waited for as a
// blocking read waits: one left non-blocking (as a program that ended midway can leave a pipe
// or a terminal), and a terminal whose read times out (read_times_out), where a read of no
// byte is no end. Such a terminal's input ends at its end-of-file character (VEOF, Ctrl+D by
// default), which is no byte of it; it is read a byte at a time, so that nothing typed after
// that character is taken from the next reader. Any terminal's input ends at a hangup, which
// fails a read that waited for it (EIO).
inline ssize_t read_waiting(int fd, char* buffer, std::size_t size) {
  for (;;) {
    termios modes{};
    const bool times_out = size > 0 && read_times_out(fd, modes);
    const ssize_t got =
        again_if_interrupted([&] { return ::read(fd, buffer, times_out ? 1 : size); });
    if (times_out && got == 1) {
      const cc_t end = modes.c_cc[VEOF];
      return end != _POSIX_VDISABLE && static_cast<cc_t>(buffer[0]) == end ? 0 : 1;
    }
    if (got < 0 && errno == EIO && hung_up(fd)) {
      return 0;
    }
    const bool nothing_yet =
        (times_out && got == 0) || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    if (!nothing_yet) {
      return got;
    }
    // A hangup, or a wait that fails, is the end.
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (again_if_interrupted([&] { return ::poll(&ready, 1, -1); }) != 1 ||
        (ready.revents & POLLIN) == 0) {
      return 0;
    }
  }
}

}  // namespace posix_calls
