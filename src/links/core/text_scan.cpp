// SPDX-License-Identifier: MIT
#include "text_scan.h"

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::uint64_t> hex_number(std::string_view text) {
  // A bare "0x" leaves no digits, so it gives none.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  return whole_number<std::uint64_t>(text, hex_base);
}
