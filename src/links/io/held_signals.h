// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM and SIGHUP held back while there is work to undo before
// the program may end: the private directory, and ACPICA's tools running
// in it.  A tool run notices one arriving (held_signal_descriptor), ends
// its child and returns at once; when the hold ends, after the work has
// been undone, the signal is delivered and ends the program with the
// status it always has.  One that was ignored when the program started
// (under nohup, SIGHUP) is left ignored: neither held nor watched.
#ifndef QUELBAR_LINKS_HELD_SIGNALS_H_
#define QUELBAR_LINKS_HELD_SIGNALS_H_

#include <signal.h>

class held_signals {
 public:
  // Blocks the three (those not ignored) in this thread, and so in every
  // thread it starts.
  held_signals();
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;
  held_signals(held_signals&&) = delete;
  held_signals& operator=(held_signals&&) = delete;
  // Restores this thread's mask as it was: one of them that arrived
  // meanwhile is delivered now.
  ~held_signals();

 private:
  sigset_t previous_{};
};

// A new descriptor (a signalfd, to be closed by the caller) that is
// readable while one of the three held is pending; -1 where this thread
// does not hold them, or all three are ignored.
int held_signal_descriptor();

// Whether `descriptor` (from held_signal_descriptor, or -1) says one has
// arrived, without waiting.
bool held_signal_arrived(int descriptor);

#endif  // QUELBAR_LINKS_HELD_SIGNALS_H_
