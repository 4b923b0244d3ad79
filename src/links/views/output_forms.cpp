// SPDX-License-Identifier: MIT
#include "output_forms.h"

#include <array>

// Hands out a span over a static table, so it stays valid after the return and later calls give
// the same entries.
std::span<const output_form> output_forms() {
  static constexpr std::array<output_form, 3> forms = {{
      {'J', "json", "use JSON output format", &output_options::json},
      {'r', "raw", "use raw output format", &output_options::raw},
      {'n', "noheadings", "don't print headings", &output_options::no_headings},
  }};
  return forms;
}
