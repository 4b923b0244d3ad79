// SPDX-License-Identifier: MIT
#include "program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t any_execute_bit = S_IXUSR | S_IXGRP | S_IXOTH;

// Why the file of status `status` is no program to run; 0 if it is one.
int not_a_program(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return EACCES;
  if ((status.st_mode & any_execute_bit) == 0) return EACCES;
  return 0;
}

}  // namespace

opened_program open_program(const char* path) {
  // O_PATH: executing it needs no right to read it, only to execute it.
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return {-1, errno};
  struct stat status {};
  int error = fstat(fd, &status) != 0 ? errno : not_a_program(status);
  if (error == 0) return {fd, 0};
  close(fd);
  return {-1, error};
}

int execute_program(int program_fd, char* const* argv) {
  // fexecve(3) executes the file itself (execveat with AT_EMPTY_PATH), not
  // whatever a path names by then.
  fexecve(program_fd, argv, environ);
  return errno;
}
