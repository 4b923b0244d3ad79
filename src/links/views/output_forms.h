// SPDX-License-Identifier: MIT
// The forms quelbar-links writes its views in, beside the aligned text:
// what the output module is told, and the options that ask for each form,
// in one table that the command line and --help both read.
#ifndef QUELBAR_LINKS_OUTPUT_FORMS_H_
#define QUELBAR_LINKS_OUTPUT_FORMS_H_

#include <span>

#include "columns.h"

struct output_options {
  bool json = false;
  bool raw = false;
  bool no_headings = false;
  // The columns to show; by default each view's own.  A view shows those
  // of them it has, and a view that has none of them is left out.
  column_list columns;
};

// One form: the option that asks for it and the flag it sets.
struct output_form {
  char short_option;           // 'J'
  const char* long_option;     // "json"
  const char* help;            // "use JSON output format"
  bool output_options::*flag;  // &output_options::json
};

// Every form, in --help's order.
std::span<const output_form> output_forms();

#endif  // QUELBAR_LINKS_OUTPUT_FORMS_H_
