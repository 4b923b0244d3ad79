// SPDX-License-Identifier: MIT
// Runs a command where making a user namespace fails with a given error,
// as a container runtime's seccomp filter makes it fail:
//
//   refuse_user_namespaces ERRNO COMMAND [ARG...]
//
// ERRNO is a number; every unshare(2) that asks for a new user namespace
// then fails with it, in COMMAND and all it starts.  125 means the filter
// could not be set, or COMMAND not started.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace {

constexpr int setup_failed = 125;

[[noreturn]] void fail(const char* what, int error) {
  std::fprintf(stderr, "refuse_user_namespaces: %s: %s\n", what,
               std::strerror(error));
  std::exit(setup_failed);
}

// One BPF instruction; the kernel's BPF_STMT and BPF_JUMP are C casts.
sock_filter instruction(unsigned code, std::uint32_t operand,
                        std::uint8_t if_true = 0, std::uint8_t if_false = 0) {
  return {static_cast<std::uint16_t>(code), if_true, if_false, operand};
}

// The filter: unshare(2) with CLONE_NEWUSER in its flags returns `error`,
// every other call goes through.  The system call's number is this
// program's architecture's, which is that of the programs it runs (they
// are all built by one build), so the filter need not check the
// architecture.  The flags are an int, the low word of the argument.
void refuse_user_namespaces(int error) {
  const auto errno_result =
      SECCOMP_RET_ERRNO |
      (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
  std::array<sock_filter, 6> program = {
      instruction(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      instruction(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 0, 3),
      instruction(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
      instruction(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWUSER, 0, 1),
      instruction(BPF_RET | BPF_K, errno_result),
      instruction(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(program.size()),
                          program.data()};
  // Without root, a filter may only be set by a process that can gain no
  // privileges by exec.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    fail("PR_SET_NO_NEW_PRIVS", errno);
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
    fail("PR_SET_SECCOMP", errno);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: refuse_user_namespaces ERRNO COMMAND [ARG...]\n",
               stderr);
    return setup_failed;
  }
  std::span<char*> args(argv, static_cast<std::size_t>(argc));
  refuse_user_namespaces(std::stoi(args[1]));
  execvp(args[2], args.subspan(2).data());
  fail(args[2], errno);
}
