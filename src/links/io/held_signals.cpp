// SPDX-License-Identifier: MIT
#include "held_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 3> ending_signals = {SIGINT, SIGTERM, SIGHUP};

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : ending_signals) sigaddset(&set, signal);
  return set;
}

bool all_blocked_here() {
  sigset_t current;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0) return false;
  return std::ranges::all_of(ending_signals, [&](int signal) {
    return sigismember(&current, signal) == 1;
  });
}

}  // namespace

held_signals::held_signals() {
  const sigset_t set = ending_set();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

held_signals::~held_signals() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int held_signal_descriptor() {
  if (!all_blocked_here()) return -1;
  const sigset_t set = ending_set();
  return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool held_signal_arrived(int descriptor) {
  if (descriptor < 0) return false;
  pollfd ready{descriptor, POLLIN, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}
