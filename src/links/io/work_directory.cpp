// SPDX-License-Identifier: MIT
#include "work_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "printable_name.h"

std::string system_error(const std::string& what) {
  return printable_name(what) + ": " + std::strerror(errno);
}

work_directory::work_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base == '/' ? base : "/tmp") +
      "/quelbar-links.XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr)
    path_ = std::move(pattern);
  else
    error_ = system_error("a temporary directory");
}

work_directory::~work_directory() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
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
