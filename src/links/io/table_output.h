// SPDX-License-Identifier: MIT
// Writes views through libsmartcols, as util-linux's lsblk and lsirq do:
// aligned columns, raw, or JSON.  The only file that includes
// libsmartcols.h.
#ifndef QUELBAR_LINKS_TABLE_OUTPUT_H_
#define QUELBAR_LINKS_TABLE_OUTPUT_H_

#include <cstdio>
#include <span>

#include "output_forms.h"
#include "views.h"

// Writes `views` to `out`: one table, or with several one JSON object
// holding an array for each, or in text each under its title line, a
// blank line between.  Names in `options.columns` that a view lacks are
// passed over (the driver refuses unknown ones first).  A view's note is
// a line over its table in aligned text, not in the forms scripts read
// by column (raw, no headings); in JSON it is a string member of the
// object, ahead of the arrays.  List elements must be non-empty and hold
// no newline: in JSON each list is an array.  In JSON an empty text is
// null, as libsmartcols writes it.  Where `out` is a terminal, the aligned
// text fits its width: each column's long cells are cut or wrapped as the
// column says, and lists of texts take a line for each item.  A view with
// parents is drawn as a tree in its first column, and nested in JSON.
// False if `out` could not be written.
bool write_views(std::span<const view> views, const output_options& options,
                 std::FILE* out);

#endif  // QUELBAR_LINKS_TABLE_OUTPUT_H_
