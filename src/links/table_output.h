// SPDX-License-Identifier: MIT
// Writes views through libsmartcols, as util-linux's lsblk and lsirq do:
// aligned columns, raw, or JSON.  The only file that includes
// libsmartcols.h.
#ifndef QUELBAR_LINKS_TABLE_OUTPUT_H_
#define QUELBAR_LINKS_TABLE_OUTPUT_H_

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "views.h"

struct output_options {
  bool json = false;
  bool raw = false;
  bool no_headings = false;
  // The columns to show, by name, in order; empty for each view's default.
  // "+LIST" on the command line is resolved into this by the driver.
  std::vector<std::string> columns;
};

// Writes `views` to `out`: one table, or with several one JSON object
// holding an array for each, or in text each under its title line.
// False if `out` could not be written.
bool write_views(std::span<const view> views, const output_options& options,
                 std::FILE* out);

#endif  // QUELBAR_LINKS_TABLE_OUTPUT_H_
