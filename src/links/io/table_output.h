// SPDX-License-Identifier: MIT
// Writes views through libsmartcols, as util-linux's lsblk and lsirq do:
// aligned columns, raw, or JSON.  The only file that includes
// libsmartcols.h.
#ifndef QUELBAR_LINKS_TABLE_OUTPUT_H_
#define QUELBAR_LINKS_TABLE_OUTPUT_H_

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "views.h"

struct output_options {
  bool json = false;
  bool raw = false;
  bool no_headings = false;
  // The columns to show, by name (any case), in order; empty for each
  // view's default.  A view shows those of them it has, and a view that
  // has none of them is left out.
  std::vector<std::string> columns;
  // "+LIST": each view shows its default columns and then those of
  // `columns` it has, so that one list serves every view of --all.
  bool add_to_defaults = false;
};

// The first of `options.columns` that none of `views` has, for the driver
// to refuse; none if every name is known.  Only the views' columns are
// looked at, so views without rows will do.
std::optional<std::string> unknown_column(std::span<const view> views,
                                          const output_options& options);

// Writes `views` to `out`: one table, or with several one JSON object
// holding an array for each, or in text each under its title line, a
// blank line between.  Names in `options.columns` that a view lacks are
// passed over (unknown_column finds them first).  List elements must be
// non-empty and hold no newline: in JSON each list is an array.  In JSON
// an empty text is null, as libsmartcols writes it.
// False if `out` could not be written.
bool write_views(std::span<const view> views, const output_options& options,
                 std::FILE* out);

#endif  // QUELBAR_LINKS_TABLE_OUTPUT_H_
