// A new destination on a POSIX system: made without a name where the system can (Linux's
// O_TMPFILE), and named with its first bytes. Each name that this code resolves itself, it
// resolves as the kernel would for this process: a symbolic link in a sticky folder that every
// user may write to is followed only where fs.protected_symlinks lets the kernel follow it,
// and a regular file found there is taken only where fs.protected_regular lets the kernel
// open it with O_CREAT. What a name leads to is opened as itself first (O_PATH) and looked at
// as opened, then opened for writing as that same file: a look at a name before an open of
// it guards nothing, as the name may lead elsewhere by then.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if BLOCKTOOLS_HAVE_FSTATFS
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "bytecopy/platform.h"
#include "bytecopy/platform_posix.h"
#include "bytecopy/unique_handle.h"

namespace bytecopy::platform {

#if BLOCKTOOLS_HAVE_UNNAMED_FILES
namespace {

// Whether /proc is the kernel's: another file system mounted there could lead
// /proc/self/fd's names to other files, which name_file would link in place of this one.
bool proc_is_the_kernels() {
#if BLOCKTOOLS_HAVE_FSTATFS
  struct statfs fs {};
  if (::statfs("/proc", &fs) != 0 || static_cast<std::uint32_t>(fs.f_type) != PROC_SUPER_MAGIC) {
    return false;
  }
#endif
  return ::access("/proc/self/fd", X_OK) == 0;
}

// The name in /proc/self/fd of the descriptor `fd`: the file it has open, whatever name
// leads there now.
struct DescriptorName {
  std::array<char, 32> text{};
  bool fits = false;
};
DescriptorName descriptor_name(int fd) {
  DescriptorName name;
  const int length = std::snprintf(name.text.data(), name.text.size(), "/proc/self/fd/%d", fd);
  name.fits = length > 0 && static_cast<std::size_t>(length) < name.text.size();
  return name;
}

// `path`, a descriptor that only leads to a file (O_PATH), as a descriptor of that same file
// open with `flags`.
int reopened(int path, int flags) {
  const DescriptorName name = descriptor_name(path);
  return name.fits ? open_retrying_at(AT_FDCWD, name.text.data(), flags) : -1;
}

// A protection of the kernel's, as /proc/sys/fs says it is set: 0 (off), 1 or 2; 1 where it
// can't be read.
int kernel_protection(const char* setting) {
  const auto text = system_text(std::string("/proc/sys/fs/") + setting);
  const auto level = text ? leading_number(*text) : std::nullopt;
  return level && *level <= 2 ? static_cast<int>(*level) : 1;
}

// Whether `file`, found in `folder`, is this process's or the folder owner's: one that the
// kernel's protections in sticky folders never refuse.
bool owned_here(const struct stat& file, const struct stat& folder) {
  return file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

// fs.protected_symlinks: a link in a sticky folder that every user may write to is followed
// only when it is the follower's or the folder owner's.
bool kernel_follows(const struct stat& link, const struct stat& folder) {
  constexpr mode_t sticky_for_all = S_ISVTX | S_IWOTH;
  return (folder.st_mode & sticky_for_all) != sticky_for_all || owned_here(link, folder) ||
         kernel_protection("protected_symlinks") == 0;
}

// fs.protected_regular: a regular file in a sticky folder that every user (at level 2, also
// the folder's group) may write to is opened with O_CREAT only when it is the opener's or
// the folder owner's.
bool kernel_opens_found(const struct stat& file, const struct stat& folder) {
  if ((folder.st_mode & S_ISVTX) == 0 || owned_here(file, folder)) {
    return true;
  }
  const int level = kernel_protection("protected_regular");
  const bool others_write =
      (folder.st_mode & S_IWOTH) != 0 || (level >= 2 && (folder.st_mode & S_IWGRP) != 0);
  return level == 0 || !others_write;
}

// Where opening a name with O_CREAT would create a file: its folder, open, and its own name
// in that folder; past the symbolic links that the name ends in, which lead nowhere.
struct PlaceToMake {
  enum class End {
    place,          // `folder` and `leaf`
    with_its_name,  // no place found (something is there now, a name that ends in a
                    // slash, too many links): the kernel's open makes the file, or not
    refused,        // a link that the kernel would not follow: no file may be made
  };
  End end = End::with_its_name;
  UniqueHandle folder{};
  std::string leaf{};
};

// The place to make `name`. The folders on the way are the kernel's to resolve; each link at
// the end is opened as itself, looked at, and followed only where the kernel would follow
// it, from its own folder.
PlaceToMake place_to_make(std::string name) {
  constexpr int most_links = 40;  // Linux's own limit
  UniqueHandle base;  // the folder a relative name is read from: at first, the working one
  for (int links = 0; links <= most_links; ++links) {
    if (name.empty() || name.back() == '/') {
      return {};
    }
    const std::size_t slash = name.rfind('/');
    const std::string folder_name = slash == std::string::npos ? "."
                                    : slash == 0               ? "/"
                                                               : name.substr(0, slash);
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    UniqueHandle folder(open_retrying_at(base.is_open() ? base.get() : AT_FDCWD,
                                         folder_name.c_str(), O_PATH | O_DIRECTORY));
    if (!folder.is_open()) {
      return {};
    }
    const UniqueHandle link(open_retrying_at(folder.get(), leaf.c_str(), O_PATH | O_NOFOLLOW));
    if (!link.is_open()) {
      if (errno != ENOENT) {
        return {};
      }
      return {.end = PlaceToMake::End::place, .folder = std::move(folder), .leaf = std::move(leaf)};
    }
    struct stat link_status {};
    struct stat folder_status {};
    if (::fstat(link.get(), &link_status) != 0 || !S_ISLNK(link_status.st_mode) ||
        ::fstat(folder.get(), &folder_status) != 0) {
      return {};
    }
    if (!kernel_follows(link_status, folder_status)) {
      return {.end = PlaceToMake::End::refused};
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      return {};
    }
    target.resize(static_cast<std::size_t>(length));
    name = std::move(target);
    base = std::move(folder);
  }
  return {};
}

// Carries `handle` on as a descriptor of the file that `leaf` names in `folder`, when that
// is the same file: its writes and its close are then seen under that name (by watchers of
// the folder, in /proc). Where it can't be reopened so (a mode that lets nobody write, a
// lease another program holds), it goes on as it is.
void reopen_named(int handle, int folder, const char* leaf) {
  const UniqueHandle there(open_retrying_at(folder, leaf, O_PATH | O_NOFOLLOW));
  struct stat made {};
  struct stat found {};
  if (!there.is_open() || ::fstat(handle, &made) != 0 || ::fstat(there.get(), &found) != 0 ||
      !same_file(made, found)) {
    return;
  }
  const UniqueHandle named(reopened(there.get(), O_WRONLY | O_NONBLOCK));
  if (named.is_open()) {
    static_cast<void>(::dup3(named.get(), handle, O_CLOEXEC));
  }
}

// The regular file that `leaf` names in `folder`, open for writing; -1 for anything else found
// there (a FIFO, whose reader an open would release; a device), and for a file that the
// kernel would not open there with O_CREAT.
int open_found(int folder, const char* leaf) {
  const UniqueHandle found(open_retrying_at(folder, leaf, O_PATH | O_NOFOLLOW));
  struct stat status {};
  struct stat folder_status {};
  if (!found.is_open() || ::fstat(found.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fstat(folder, &folder_status) != 0 || !kernel_opens_found(status, folder_status)) {
    return -1;
  }
  return reopened(found.get(), O_WRONLY | O_NONBLOCK);
}

// Carries `handle` on as a descriptor of a regular file that `leaf` names in `folder`:
// one made now, or, when `take_found`, one that is there already. Its status, or nothing.
std::optional<struct stat> move_to_named(int handle, int folder, const char* leaf,
                                         bool take_found) {
  UniqueHandle other(open_retrying_at(folder, leaf, O_WRONLY | O_NOFOLLOW | O_CREAT | O_EXCL));
  if (!other.is_open() && errno == EEXIST && take_found) {
    other = UniqueHandle(open_found(folder, leaf));
  }
  struct stat status {};
  if (!other.is_open() || ::fstat(other.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::dup3(other.get(), handle, O_CLOEXEC) < 0) {
    return std::nullopt;
  }
  return status;
}

}  // namespace

// It is made in its folder, opened first and kept open, where name_file names it, through
// /proc/self/fd (the only way to link an unnamed file that needs no privilege): a folder
// renamed meanwhile takes the file along.
std::optional<Destination> create_unnamed(const std::string& name) {
  if (!proc_is_the_kernels()) {
    return std::nullopt;
  }
  PlaceToMake place = place_to_make(name);
  switch (place.end) {
    case PlaceToMake::End::place:
      break;
    case PlaceToMake::End::with_its_name:
      return std::nullopt;
    case PlaceToMake::End::refused:
      return Destination{};
  }
  const int fd = open_retrying_at(place.folder.get(), ".", O_TMPFILE | O_WRONLY);
  if (fd < 0) {
    return std::nullopt;
  }
  Destination destination;
  destination.handle = fd;
  destination.created = true;
  destination.folder = place.folder.release();
  destination.name_to_give = std::move(place.leaf);
  return destination;
}

NameGiven name_file(Handle handle, Handle folder, const char* name_to_give, bool take_found) {
  const DescriptorName made = descriptor_name(handle);
  if (!made.fits) {
    return {};
  }
  if (::linkat(AT_FDCWD, made.text.data(), folder, name_to_give, AT_SYMLINK_FOLLOW) == 0) {
    reopen_named(handle, folder, name_to_give);
    return {.end = NameGiven::End::named};
  }
  // A name taken by another program's file is not this run's to take, unless told.
  if (errno == EEXIST && !take_found) {
    return {};
  }
  const auto moved = move_to_named(handle, folder, name_to_give, take_found);
  if (!moved) {
    return {};
  }
  return {.end = NameGiven::End::moved,
          .length = static_cast<std::uint64_t>(moved->st_size),
          .identity = identity(*moved)};
}
#else
// Every file is created with its name.
std::optional<Destination> create_unnamed(const std::string& /*name*/) { return std::nullopt; }

NameGiven name_file(Handle /*handle*/, Handle /*folder*/, const char* /*name_to_give*/,
                    bool /*take_found*/) {
  return {};
}
#endif

}  // namespace bytecopy::platform
