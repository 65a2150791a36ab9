// What the POSIX platform's files share: platform_posix.cpp (the file calls),
// platform_posix_naming.cpp (a new destination made without a name, and its naming) and
// platform_posix_memory.cpp (the memory a run may take).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytecopy/platform.h"

namespace bytecopy::platform {

// Who may read and write a file that a run makes, before the umask.
constexpr mode_t read_and_write = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// open and openat, made again when a signal interrupts them; the descriptor is closed on exec
// and never becomes the process's controlling terminal.
int open_retrying(const char* name, int flags);
int open_retrying_at(int folder, const char* leaf, int flags);

// Which file `status` is of: a device node is the device it leads to.
FileIdentity identity(const struct stat& status);

// Whether two statuses are of one file (one inode).
bool same_file(const struct stat& one, const struct stat& other);

// A system file's text (in /proc or /sys), read whole with the plain calls; nothing when it
// can't be read, or is larger than any of those looked at.
std::optional<std::string> system_text(const std::string& name);

// The decimal number that `text` starts with; nothing for any other text ("max", say).
std::optional<std::uint64_t> leading_number(std::string_view text);

// Creates, without a name, the file that opening `name` with O_CREAT would create, where the
// system can; open_for_writing calls it once `name` leads to no file. A run that fails before
// its first bytes then leaves none. Nothing where it can't be made so: the file is then
// created with its name. A destination with no handle where no file may be made at all (a
// symbolic link that the kernel would not follow).
std::optional<Destination> create_unnamed(const std::string& name);

}  // namespace bytecopy::platform
