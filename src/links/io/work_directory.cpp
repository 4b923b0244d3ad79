// SPDX-License-Identifier: MIT
// The watcher is forked when the directory is made and waits on a pipe
// whose write end only the program holds.  A byte on it says the program
// removed the directory itself; the end of the pipe without one says the
// program died, and the watcher removes the directory.  It may be forked
// from a program with threads, so between fork and _exit it makes only
// system calls (a directory's entries read with getdents64, not
// readdir's allocations).
#include "work_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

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

// Removes the directory at `path`, open as `directory`.  A tool killed as
// the program died may still make a file in it for a moment, so an
// attempt that finds it not empty is made again, a few times.
void remove_left_directory(int directory, const char* path) {
  constexpr int attempts = 100;
  constexpr timespec pause{0, 10'000'000};
  for (int attempt = 0; attempt < attempts; ++attempt) {
    unlink_entries(directory);
    if (rmdir(path) == 0 || errno != ENOTEMPTY) return;
    nanosleep(&pause, nullptr);
  }
}

// Closes every descriptor from 3 up but `first` and `second`.
void close_all_but(int first, int second) {
  const auto low = static_cast<unsigned>(std::min(first, second));
  const auto high = static_cast<unsigned>(std::max(first, second));
  constexpr unsigned first_after_streams = 3;
  if (low > first_after_streams) close_range(first_after_streams, low - 1, 0);
  if (high > low + 1) close_range(low + 1, high - 1, 0);
  close_range(high + 1, ~0U, 0);
}

// The watcher's life: its own standard streams on /dev/null and no other
// descriptor of the program's (none keeps a pipe of the program's caller
// open), deaf to the signals the program's terminal sends its group.
[[noreturn]] void watch(int pipe_end, int directory, const char* path) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int ending : {SIGINT, SIGTERM, SIGHUP})
    sigaction(ending, &ignore, nullptr);
  const int null = open("/dev/null", O_RDWR);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (stream != null) dup2(null, stream);
  close_all_but(pipe_end, directory);
  char removed = 0;
  ssize_t got = 0;
  while ((got = read(pipe_end, &removed, 1)) < 0 && errno == EINTR) {
  }
  if (got == 0) remove_left_directory(directory, path);
  _exit(EXIT_SUCCESS);
}

}  // namespace

// Starts the watcher of `path`; none where it cannot be.
work_directory::watcher_process work_directory::start_watcher(
    const std::string& path) {
  const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::array<int, 2> pipe_ends{-1, -1};
  if (directory < 0 || pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    if (directory >= 0) close(directory);
    return {};
  }
  const pid_t watcher = fork();
  if (watcher == 0) watch(pipe_ends[0], directory, path.c_str());
  close(pipe_ends[0]);
  close(directory);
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

work_directory::work_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base == '/' ? base : "/tmp") +
      "/quelbar-links.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = system_error("a temporary directory");
    return;
  }
  path_ = std::move(pattern);
  watcher_ = start_watcher(path_);
  if (watcher_.pid < 0) {
    error_ = system_error("a watcher of the temporary directory");
    std::filesystem::remove(path_);
    path_.clear();
  }
}

work_directory::~work_directory() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  dismiss_watcher(watcher_);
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
  const std::string target = file(name);
  const int fd =
      open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
