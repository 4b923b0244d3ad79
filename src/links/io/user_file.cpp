// SPDX-License-Identifier: MIT
#include "user_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "owned_descriptor.h"
#include "printable_name.h"

namespace {

constexpr std::size_t kibibyte = 1024;
constexpr std::size_t mebibyte = kibibyte * kibibyte;
// What is read past a file's size at a time.
constexpr std::size_t chunk_size = 64 * kibibyte;

// `bytes` as the manual page says a limit: "64 MiB", "64 KiB".
std::string size_words(std::size_t bytes) {
  if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  if (bytes % kibibyte == 0) return std::to_string(bytes / kibibyte) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Appends to `bytes` what `file` holds past the size its descriptor told,
// on to its end but no further than one byte past `limit.most`.  False, errno
// set, where reading fails.
bool read_past_size(int file, const input_limit& limit,
                    std::string& bytes) try {
  while (bytes.size() <= limit.most) {
    const std::optional<std::string> more = read_up_to(file, chunk_size);
    if (!more) return false;
    if (more->empty()) break;
    bytes += *more;
  }
  return true;
} catch (const std::bad_alloc&) {
  errno = ENOMEM;
  return false;
}

file_judgement system_fault(int error) {
  return {.fault = file_fault::system, .error = error};
}

// Whether the regular file of status `status`, open as `file`, is
// /proc/kmsg.  Every mount of procfs gives an entry of its root the same
// inode number, so one in another mount, or reached by a link or another
// name, is known all the same.
bool kernel_messages(int file, const struct stat& status) {
  struct statfs system {};
  struct stat queue {};
  return fstatfs(file, &system) == 0 && system.f_type == PROC_SUPER_MAGIC &&
         stat("/proc/kmsg", &queue) == 0 && status.st_ino == queue.st_ino;
}

// Clears O_NONBLOCK on `file`, so that a read waits for a pipe's writer.
bool block_on_reads(int file) {
  const int flags = fcntl(file, F_GETFL);
  return flags >= 0 && fcntl(file, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

int open_to_read(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::optional<std::size_t> regular_size(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return static_cast<std::size_t>(status.st_size);
}

std::optional<std::string> read_up_to(int file, std::size_t count) try {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = read(file, &bytes.at(done), count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
} catch (const std::bad_alloc&) {
  errno = ENOMEM;
  return std::nullopt;
}

// Whether `status` is /dev/null's: a device, but one that reads as an
// empty file at once, as a user who names it ("no log") means it.
bool is_null_device(const struct stat& status) {
  constexpr unsigned null_major = 1;
  constexpr unsigned null_minor = 3;
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == null_major &&
         minor(status.st_rdev) == null_minor;
}

file_judgement judge_file(int file, const input_limit& limit) {
  struct stat status {};
  if (file < 0 || fstat(file, &status) != 0) return system_fault(errno);
  if (S_ISDIR(status.st_mode)) return system_fault(EISDIR);
  if (S_ISFIFO(status.st_mode) && limit.takes_pipes)
    return block_on_reads(file) ? file_judgement{.pipe = true}
                                : system_fault(errno);
  if (is_null_device(status)) return {};
  if (!S_ISREG(status.st_mode)) return {.fault = file_fault::not_regular};
  if (kernel_messages(file, status))
    return {.fault = file_fault::kernel_messages};
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size > limit.most) return {.fault = file_fault::too_large};
  return {.size = size};
}

user_file read_user_file(const std::string& path, const input_limit& limit) {
  const owned_descriptor file(open_to_read(path));
  user_file result{.bytes = {}, .judgement = judge_file(file.get(), limit)};
  if (!result.read()) return result;
  std::optional<std::string> bytes =
      read_up_to(file.get(), result.judgement.size);
  const bool to_the_end = limit.past_size || result.judgement.pipe;
  if (!bytes || (to_the_end && !read_past_size(file.get(), limit, *bytes))) {
    result.judgement = system_fault(errno);
    return result;
  }
  if (bytes->size() > limit.most) {
    result.judgement = {.fault = file_fault::too_large};
    return result;
  }
  result.bytes = std::move(*bytes);
  return result;
}

std::string refusal(const std::string& path, const file_judgement& judgement,
                    const input_limit& limit) {
  std::string line = printable_name(path) + ": ";
  switch (judgement.fault) {
    case file_fault::system:
      return line + std::strerror(judgement.error);
    case file_fault::not_regular:
      return line + "not a regular file";
    case file_fault::too_large:
      return line + "larger than " + size_words(limit.most) + ", the most " +
             std::string(limit.option) + " reads";
    case file_fault::kernel_messages:
      return line + kernel_messages_refused;
    case file_fault::none:
      break;
  }
  return line;
}
