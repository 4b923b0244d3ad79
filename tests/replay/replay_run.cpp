// SPDX-License-Identifier: MIT
// Runs a command in the namespace quelbar-replay makes, over a saved area,
// for the checks that run quelbar under another program (valgrind):
//
//   quelbar_replay_run FILE COMMAND [ARG...]
//
// FILE is a saved area of a size quelbar-replay takes.  COMMAND's status
// is passed through; 77 means the kernel refuses a user namespace here,
// 125 any other failure before COMMAND runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "replay_namespace.h"
#include "saved_area.h"

namespace {

constexpr int no_namespace = 77;
constexpr int setup_failed = 125;

[[noreturn]] void fail(int status, const char* what, int error) {
  std::fprintf(stderr, "quelbar_replay_run: %s: %s\n", what,
               std::strerror(error));
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: quelbar_replay_run FILE COMMAND [ARG...]\n", stderr);
    return setup_failed;
  }
  std::span<char*> args(argv, static_cast<std::size_t>(argc));
  int fd = open(args[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(setup_failed, args[1], errno);
  saved_area area = read_saved_area(fd);
  close(fd);
  if (area.error != 0) fail(setup_failed, args[1], area.error);
  if (!is_complete(area)) fail(setup_failed, args[1], EINVAL);
  if (auto failure = enter_replay_namespace(memory_image(area.bytes)))
    fail(failure->refused ? no_namespace : setup_failed, failure->step,
         failure->error);
  execvp(args[2], args.subspan(2).data());
  fail(setup_failed, args[2], errno);
}
