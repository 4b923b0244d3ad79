// SPDX-License-Identifier: MIT
// libFuzzer target: the locator and the report over a window that holds a
// "$PIR" on a paragraph that the input chooses.  Random bytes would hardly
// ever hold an aligned signature, so the harness plants one.
//
// Input: two bytes, little-endian, whose low 12 bits pick the paragraph;
// then the table's bytes from that paragraph on, cut at the window's end.
// Their first four bytes are overwritten by the signature unless the top
// bit of the two is set: then the search meets only the input's own.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "guarded_window.h"
#include "pir_table.h"
#include "report.h"

namespace {

constexpr std::size_t paragraph_bits = 12;  // 4,096 paragraphs in the window
constexpr unsigned no_planting = 0x8000;
constexpr std::array<std::uint8_t, 4> signature = {'$', 'P', 'I', 'R'};

// One stream for the whole run, which libFuzzer ends without closing it.
std::FILE* discard() {
  // NOLINTNEXTLINE(*-avoid-non-const-global-variables,*-owning-memory)
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static guarded_window window;
  if (size < 2) return -1;  // not an input of this format
  std::span<const std::uint8_t> input(data, size);
  unsigned chooser = input[0] | (static_cast<unsigned>(input[1]) << 8U);
  std::size_t offset =
      std::size_t{chooser & ((1U << paragraph_bits) - 1)} * pir_paragraph;

  std::vector<std::uint8_t> table(input.begin() + 2, input.end());
  bool planted = (chooser & no_planting) == 0;
  if (planted) {
    table.resize(std::max(table.size(), signature.size()));
    std::copy(signature.begin(), signature.end(), table.begin());
  }
  window.load(offset, table);

  // Everything before `offset` is zero, so a planted signature is the first
  // and any other lies at or after it.
  auto found = find_pir_table(window.view());
  if (!found) {
    if (planted) std::abort();
    return 0;
  }
  std::size_t found_at = found->window_offset(window.view());
  if (planted ? found_at != offset
              : found_at < offset || found_at % pir_paragraph != 0)
    std::abort();
  warn_if_damaged(*found, discard());
  dump_pir_table(*found, window.view(), discard());
  return 0;
}
