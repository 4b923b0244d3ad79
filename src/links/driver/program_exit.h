// SPDX-License-Identifier: MIT
// How quelbar-links ends: its name in messages, its exit statuses, a
// failure said once on standard error, and standard output checked on
// the way out.
#ifndef QUELBAR_LINKS_PROGRAM_EXIT_H_
#define QUELBAR_LINKS_PROGRAM_EXIT_H_

#include <string>

constexpr const char* program = "quelbar-links";
// With --check, an error among the findings.
constexpr int status_error_found = 1;
// Input that cannot be read, a wrong command line, output that cannot be
// written.
constexpr int status_trouble = 2;
// No routing table in the window: the checks that need none still ran.
constexpr int status_no_table = 3;

// "quelbar-links: MESSAGE" on standard error, the run going on.
void say(const std::string& message);

// "quelbar-links: MESSAGE" on standard error, then exit with `status`.
[[noreturn]] void fail(int status, const std::string& message);

// Output lost on its way out (a full disk, a closed pipe) is a failure,
// said once.  The last writes may sit in the buffer until the flush.
void finish_stdout(bool written);

#endif  // QUELBAR_LINKS_PROGRAM_EXIT_H_
