// SPDX-License-Identifier: MIT
// The program quelbar-replay runs, held by a file descriptor from the
// moment it is checked until it is executed: neither a mount made in
// between (the replay covers /dev) nor a rename of the file, nor a file
// put in its place, changes which program runs.
#ifndef QUELBAR_PROGRAM_FILE_H_
#define QUELBAR_PROGRAM_FILE_H_

// An opened program: its descriptor (close-on-exec), or why there is none.
struct opened_program {
  int fd = -1;
  int error = 0;  // 0 when fd is open
};

// Opens the file at `path` if it is a regular file with an execute bit.
// Otherwise `error` says why not: the errno of open(2), EISDIR for a
// directory, and EACCES for any other file, as execve(2) gives for a file
// it will not run.
opened_program open_program(const char* path);

// Executes the program the descriptor `program_fd` holds with the argument
// vector `argv` (ending in a null pointer) and this process's environment.
// Returns only if that fails, with the errno.
int execute_program(int program_fd, char* const* argv);

#endif  // QUELBAR_PROGRAM_FILE_H_
