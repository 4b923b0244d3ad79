// SPDX-License-Identifier: MIT
#include "program_exit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void say(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

[[noreturn]] void fail(int status, const std::string& message) {
  say(message);
  std::exit(status);
}

void finish_stdout(bool written) {
  // The flush is tested first, so it runs even when `written` is false.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && written) return;
  // Copied before building the message can change errno; zero means no reason is known, and the
  // message gives none.
  const int error = errno;
  fail(status_trouble, error != 0
                           ? std::string("write error: ") + std::strerror(error)
                           : std::string("write error"));
}
