// SPDX-License-Identifier: MIT
// The watcher is forked when the directory is made and waits on a pipe
// whose write end only the program holds.  A byte on it says the program
// removed the directory itself; the end of the pipe without one says the
// program died, and the watcher removes the directory.  It may be forked
// from a program with threads, so between fork and _exit it makes only
// system calls (a directory's entries read with getdents64, not
// readdir's allocations).  The watcher and the program reach the directory
// through the descriptors of it and of the directory it is in, never by a
// path that could since lead elsewhere.
#include "work_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "printable_name.h"

std::string system_error(const std::string& what) {
  return printable_name(what) + ": " + std::strerror(errno);
}

namespace {

// Unlinks every entry of the directory open as `directory`: files, as the
// program and ACPICA's tools make nothing else, and empty directories.
void unlink_entries(int directory) {
  constexpr std::size_t buffer_size = 4096;
  alignas(dirent64) std::array<char, buffer_size> buffer{};
  lseek(directory, 0, SEEK_SET);
  for (;;) {
    const ssize_t got = getdents64(directory, buffer.data(), buffer.size());
    if (got <= 0) return;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      unsigned short length = 0;
      std::memcpy(&length, &buffer.at(at + offsetof(dirent64, d_reclen)),
                  sizeof length);
      const char* name = &buffer.at(at + offsetof(dirent64, d_name));
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
          unlinkat(directory, name, 0) != 0 && errno == EISDIR)
        unlinkat(directory, name, AT_REMOVEDIR);
      if (length == 0) return;
      at += length;
    }
  }
}

// Whether `name` in `parent` is still the directory open as `directory`.
bool still_named(int parent, const char* name, int directory) {
  struct stat named {};
  struct stat held {};
  return fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(directory, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

// Removes the directory open as `directory`, `name` in `parent`; where
// that name is no longer it, only what it holds.  A tool killed as the
// program died may still make a file in it for a moment, so an attempt
// that finds it not empty is made again, a few times.
void remove_left_directory(int directory, int parent, const char* name) {
  constexpr int attempts = 100;
  constexpr timespec pause{0, 10'000'000};
  for (int attempt = 0; attempt < attempts; ++attempt) {
    unlink_entries(directory);
    if (!still_named(parent, name, directory)) return;
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) return;
    nanosleep(&pause, nullptr);
  }
}

// The descriptors the watcher keeps: its pipe's end, the directory and the
// directory it is in.
using kept_descriptors = std::array<int, 3>;

// Closes every descriptor from 3 up but the `kept`.
void close_all_but(kept_descriptors kept) {
  std::sort(kept.begin(), kept.end());
  constexpr unsigned first_after_streams = 3;
  unsigned next = first_after_streams;
  for (const int each : kept) {
    const auto descriptor = static_cast<unsigned>(each);
    if (descriptor > next) close_range(next, descriptor - 1, 0);
    next = std::max(next, descriptor + 1);
  }
  close_range(next, ~0U, 0);
}

// The watcher's life: its own standard streams on /dev/null and no other
// descriptor of the program's (none keeps a pipe of the program's caller
// open), deaf to the signals the program's terminal sends its group.
[[noreturn]] void watch(int pipe_end, int directory, int parent,
                        const char* name) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int ending : {SIGINT, SIGTERM, SIGHUP})
    sigaction(ending, &ignore, nullptr);
  const int null = open("/dev/null", O_RDWR);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (stream != null) dup2(null, stream);
  close_all_but({pipe_end, directory, parent});
  char removed = 0;
  ssize_t got = 0;
  while ((got = read(pipe_end, &removed, 1)) < 0 && errno == EINTR) {
  }
  if (got == 0) remove_left_directory(directory, parent, name);
  _exit(EXIT_SUCCESS);
}

// A name for a new directory, "quelbar-links." and six letters or digits
// from the kernel's random source; empty, errno set, where it gives none.
std::string fresh_name() {
  constexpr std::string_view characters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t random_characters = 6;
  std::array<unsigned char, random_characters> random{};
  if (getrandom(random.data(), random.size(), 0) !=
      static_cast<ssize_t>(random.size()))
    return "";
  std::string name = "quelbar-links.";
  for (const unsigned char byte : random)
    name += characters[byte % characters.size()];
  return name;
}

// Makes a new directory of mode 0700 in `parent`; its name, or empty,
// errno set, where none can be made.
std::string make_directory(int parent) {
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name = fresh_name();
    if (name.empty()) return "";
    if (mkdirat(parent, name.c_str(), S_IRWXU) == 0) return name;
    if (errno != EEXIST) return "";
  }
  return "";
}

// Whether the directory open as `directory` is this user's own, mode 0700.
bool private_to_user(int directory) {
  struct stat status {};
  return fstat(directory, &status) == 0 && status.st_uid == geteuid() &&
         (status.st_mode & ALLPERMS) == S_IRWXU;
}

// The directory the work directory is made in: $TMPDIR where it is an
// absolute path, else /tmp.
std::string base_directory() {
  const char* base = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
  return base != nullptr && *base == '/' ? base : "/tmp";
}

}  // namespace

bool others_may_rename(const struct stat& parent, uid_t user) {
  constexpr uid_t root = 0;
  if ((parent.st_mode & S_ISVTX) != 0 || parent.st_uid == user) return false;
  const bool owner_writes =
      parent.st_uid != root && (parent.st_mode & S_IWUSR) != 0;
  return owner_writes || (parent.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Starts the watcher of the directory; none where it cannot be.
work_directory::watcher_process work_directory::start_watcher() const {
  std::array<int, 2> pipe_ends{-1, -1};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return {};
  const pid_t watcher = fork();
  if (watcher == 0) watch(pipe_ends[0], directory_, parent_, name_.c_str());
  close(pipe_ends[0]);
  if (watcher > 0) return {watcher, pipe_ends[1]};
  close(pipe_ends[1]);
  return {};
}

// Tells the watcher the directory is gone, and waits for it to end.
void work_directory::dismiss_watcher(const watcher_process& watcher) {
  if (watcher.pid < 0) return;
  const char removed = 1;
  while (::write(watcher.pipe_end, &removed, 1) < 0 && errno == EINTR) {
  }
  close(watcher.pipe_end);
  while (waitpid(watcher.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Opens `base`, makes the directory in it and opens that; false, error_
// set, where one of them fails or `base` is not safe to make it in.
bool work_directory::make_in(const std::string& base) {
  const std::string where = "a temporary directory in " + base;
  parent_ = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat parent {};
  if (parent_ < 0 || fstat(parent_, &parent) != 0) {
    error_ = system_error(where);
    return false;
  }
  if (others_may_rename(parent, geteuid())) {
    error_ = printable_name(base) +
             ": other users can write it, and it has no sticky bit: give "
             "TMPDIR a directory of your own";
    return false;
  }
  name_ = make_directory(parent_);
  if (name_.empty()) {
    error_ = system_error(where);
    return false;
  }
  directory_ = openat(parent_, name_.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory_ < 0 || !private_to_user(directory_)) {
    error_ = printable_name(where) + ": " + printable_name(name_) +
             " is not this user's own with mode 0700";
    unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    return false;
  }
  path_ = base + "/" + name_;
  return true;
}

void work_directory::release() {
  if (directory_ >= 0) close(directory_);
  if (parent_ >= 0) close(parent_);
  directory_ = -1;
  parent_ = -1;
}

work_directory::work_directory() {
  if (!make_in(base_directory())) {
    release();
    return;
  }
  watcher_ = start_watcher();
  if (watcher_.pid < 0) {
    error_ = system_error("a watcher of the temporary directory");
    remove_left_directory(directory_, parent_, name_.c_str());
    release();
    path_.clear();
  }
}

work_directory::~work_directory() {
  if (directory_ >= 0)
    remove_left_directory(directory_, parent_, name_.c_str());
  dismiss_watcher(watcher_);
  release();
}

std::optional<std::uint64_t> work_directory::file_size(
    const std::string& name) const {
  struct stat status {};
  if (fstatat(directory_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

namespace {

// Writes all of `bytes` to `file`; false, errno set, where that fails.
bool write_all(int file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(file, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool work_directory::write(const std::string& name, std::string_view bytes,
                           std::string& error) const {
  const std::string target = path_ + "/" + name;
  const int fd =
      openat(directory_, name.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = system_error(target);
    return false;
  }
  if (!write_all(fd, bytes)) {
    error = system_error(target);
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    error = system_error(target);
    return false;
  }
  return true;
}
