// SPDX-License-Identifier: MIT
// The running kernel's routing, read live from /proc/cmdline,
// /proc/interrupts, /sys/firmware/acpi/tables and the kernel's log (where
// this user may read it), or from the files of a bug report that stand
// for them.
#ifndef QUELBAR_LINKS_KERNEL_SOURCE_H_
#define QUELBAR_LINKS_KERNEL_SOURCE_H_

#include <optional>
#include <string>
#include <vector>

#include "kernel_routing.h"

// A bug report's files: the kernel's log (dmesg's or the journal's text),
// /proc/interrupts, /proc/cmdline.
struct kernel_files {
  std::optional<std::string> dmesg;
  std::optional<std::string> interrupts;
  std::optional<std::string> cmdline;
  bool any() const { return dmesg || interrupts || cmdline; }
};

struct kernel_reading {
  kernel_routing routing;
  std::string error;  // one line, where a named file cannot be read
  // One line for each file read that holds nothing the tool reads in it.
  std::vector<std::string> warnings;
};

// The live kernel's routing.  The log is left out where it cannot be read
// (dmesg_restrict without the right to read it).
kernel_routing read_live_kernel();

// The routing the files say.
kernel_reading read_kernel_files(const kernel_files& files);

#endif  // QUELBAR_LINKS_KERNEL_SOURCE_H_
