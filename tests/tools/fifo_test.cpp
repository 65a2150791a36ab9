// FIFOs as the destination of a copy, with a reader that leaves or that reads slowly.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "bytecopy/unique_handle.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extracting;
using testing_support::lines::write_error;

using testing_support::corvain;
using testing_support::Outcome;

class FifoDestination : public testing_support::Scratch {};

TEST_F(FifoDestination, WhoseReaderLeavesIsAWriteError) {
  SKIP_FOR_WINDOWS_TOOLS("no FIFOs");
  write("big", testing_support::pattern(1U << 20U, 71));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::thread reader([this] {
    const int fd = ::open(path("fifo").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char head[10];
    static_cast<void>(::read(fd, head, sizeof head));
    ::close(fd);
  });
  const Outcome result = run_args(corvain, {"big", "fifo", "0", "-1"});
  reader.join();
  EXPECT_EQ(result.out, extracting + write_error);
  EXPECT_EQ(result.status, 1);
}

// A FIFO whose reader is there but slow: the run waits for it to read, however full the
// FIFO gets, as a write to a pipe does.
TEST_F(FifoDestination, WaitsForASlowReader) {
  SKIP_FOR_WINDOWS_TOOLS("no FIFOs");
  const std::string big = testing_support::pattern(std::size_t{4} << 20U, 74);
  write("big", big);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // Open before the run, so that the run's own open finds its reader at once.
  bytecopy::UniqueHandle reader(::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.is_open());
  const testing_support::Driven tool =
      testing_support::start_driven(corvain, in_folder({"big", "fifo", "0", "-1"}));
  // Nothing is read until the run has filled the FIFO and waits for its reader.
  pollfd ready{.fd = reader.get(), .events = POLLIN, .revents = 0};
  ASSERT_EQ(::poll(&ready, 1, -1), 1);
  EXPECT_TRUE(testing_support::waits(tool.pid));
  const int flags = ::fcntl(reader.get(), F_GETFL);
  ASSERT_EQ(::fcntl(reader.get(), F_SETFL, flags & ~O_NONBLOCK), 0);
  std::string got;
  char chunk[65536];
  for (ssize_t n = 0; (n = ::read(reader.get(), chunk, sizeof chunk)) > 0;) {
    got.append(chunk, static_cast<std::size_t>(n));
  }
  std::string seen;
  EXPECT_TRUE(testing_support::wait_for(tool.output, extracting, seen)) << seen;
  EXPECT_EQ(testing_support::close_and_wait(tool), 0);
  EXPECT_EQ(testing_support::difference(got, big), "");
}

}  // namespace
