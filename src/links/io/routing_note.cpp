// SPDX-License-Identifier: MIT
#include "routing_note.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The offset just past the line `line` of `text`, or 0 if no line is it.
std::size_t after_line(std::string_view text, std::string_view line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == line) return end + 1;
    start = end + 1;
  }
  return 0;
}

// NOLINTNEXTLINE(*-easily-swappable-parameters): as place_routing_note's
std::string text_with_note(std::string_view written, std::string_view note,
                           std::string_view title) {
  std::string result(written);
  const std::size_t offset = title.empty() ? 0 : after_line(written, title);
  result.insert(std::min(offset, result.size()), std::string(note) + "\n");
  return result;
}

// NOLINTNEXTLINE(*-easily-swappable-parameters): as place_routing_note's
std::string json_with_note(std::string_view written, std::string_view note) {
  std::string result(written);
  const std::size_t brace = result.find('{');
  const std::size_t offset = brace == std::string::npos ? 0 : brace + 1;
  result.insert(offset, "\n   \"routing\": \"" + json_escaped(note) + "\",");
  return result;
}

}  // namespace

std::string place_routing_note(std::string_view written, std::string_view note,
                               bool json, std::string_view title) {
  return json ? json_with_note(written, note)
              : text_with_note(written, note, title);
}

std::string json_escaped(std::string_view text) {
  constexpr unsigned char first_printable = 0x20;
  std::string escaped;
  for (char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      escaped += '\\';
      escaped += character;
    } else if (byte < first_printable) {
      std::array<char, sizeof "\\u0000"> code{};
      std::snprintf(code.data(), code.size(), "\\u%04x", byte);
      escaped += code.data();
    } else {
      escaped += character;
    }
  }
  return escaped;
}
