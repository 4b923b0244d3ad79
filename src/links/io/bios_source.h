// SPDX-License-Identifier: MIT
// The BIOS window that quelbar-links reads the table from: the live one
// from /dev/mem, or one laid out from a saved area, copied either way into
// memory of its own.
#ifndef QUELBAR_LINKS_BIOS_SOURCE_H_
#define QUELBAR_LINKS_BIOS_SOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pir_table.h"

struct bios_reading {
  std::vector<std::uint8_t> bytes;  // bios_window_size bytes on success
  std::string error;  // empty on success: one line, without the prefix
};

// The live window, mapped read-only from /dev/mem as quelbar maps it.
bios_reading read_live_window();

// The window of the saved area at `path` ("-": standard input), of the
// sizes quelbar-replay takes and with its refusals.
bios_reading read_saved_window(const std::string& path);

#endif  // QUELBAR_LINKS_BIOS_SOURCE_H_
