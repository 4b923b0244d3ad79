// SPDX-License-Identifier: MIT
#include "held_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 3> ending_signals = {SIGINT, SIGTERM, SIGHUP};

bool ignored(int signal) {
  struct sigaction action {};
  return sigaction(signal, nullptr, &action) == 0 &&
         action.sa_handler == SIG_IGN;
}

// The three but those ignored when first asked, as the program started:
// a caller that ignores one (nohup, SIGHUP) means it to change nothing,
// and one held would wait, and be seen, until the hold ends.
sigset_t ending_set() {
  static const sigset_t held = [] {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ending_signals)
      if (!ignored(signal)) sigaddset(&set, signal);
    return set;
  }();
  return held;
}

bool all_blocked_here(const sigset_t& set) {
  sigset_t current;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0) return false;
  return std::ranges::all_of(ending_signals, [&](int signal) {
    return sigismember(&set, signal) == 0 || sigismember(&current, signal) == 1;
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
  const sigset_t set = ending_set();
  if (sigisemptyset(&set) == 1 || !all_blocked_here(set)) return -1;
  return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool held_signal_arrived(int descriptor) {
  if (descriptor < 0) return false;
  pollfd ready{descriptor, POLLIN, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}
