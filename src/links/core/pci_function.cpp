// SPDX-License-Identifier: MIT
#include "pci_function.h"

#include <algorithm>
#include <array>
#include <cstdio>

std::string format_address(const pci_address& address) {
  // Room for a function number past 7, which a bad record may hold.
  std::array<char, sizeof "ffff:ff:ff.ff"> text{};
  // Widths are minimums: function 0x1f prints both digits and, with the terminator, fills the
  // array exactly.
  std::snprintf(text.data(), text.size(), "%04x:%02x:%02x.%x",
                unsigned{address.domain}, unsigned{address.bus},
                unsigned{address.device}, unsigned{address.function});
  return text.data();
}

bool reads_all_ones(const pci_function& function) {
  constexpr std::uint8_t ones = 0xff;
  // all_of is true of an empty range, so without the first test a function with no configuration
  // bytes would count as gone.
  return !function.config.empty() &&
         std::ranges::all_of(function.config,
                             [](std::uint8_t byte) { return byte == ones; });
}

std::optional<unsigned> interrupt_line_register(const pci_function& function) {
  // Offset 0x3C is the 61st byte: 60 bytes read give none, 61 suffice.
  if (function.config.size() <= interrupt_line_offset) return std::nullopt;
  return function.config[interrupt_line_offset];
}
