// What the POSIX platform's files share: platform_posix.cpp (the file calls) and
// platform_posix_naming.cpp (a new destination made without a name, and its naming).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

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

// Creates, without a name, the file that opening `name` with O_CREAT would create, where the
// system can; open_for_writing calls it once `name` leads to no file. A run that fails before
// its first bytes then leaves none. Nothing where it can't be made so: the file is then
// created with its name. A destination with no handle where no file may be made at all (a
// symbolic link that the kernel would not follow).
std::optional<Destination> create_unnamed(const std::string& name);

}  // namespace bytecopy::platform
