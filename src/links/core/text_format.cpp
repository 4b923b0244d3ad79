// SPDX-License-Identifier: MIT
#include "text_format.h"

#include <array>
#include <charconv>

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): value, then width
std::string hex(std::uint64_t value, int digits) {
  // The literal's sizeof counts its terminating null, so there are 17 places for the at most 16
  // digits of a 64-bit value, and to_chars cannot run out of room.
  std::array<char, sizeof "ffffffffffffffff"> text{};
  auto* const end =
      std::to_chars(text.data(), text.data() + text.size(), value, 16).ptr;
  std::string written(text.data(), end);
  const auto width = static_cast<std::size_t>(digits < 0 ? 0 : digits);
  // The sizes are unsigned, so the comparison must guard the subtraction from wrapping. A longer
  // value is never cut: hex(0x123, 2) is "123".
  if (written.size() < width) written.insert(0, width - written.size(), '0');
  return written;
}

std::string bus_device(std::uint8_t bus, std::uint8_t device) {
  return hex(bus, 2) + ":" + hex(device, 2);
}

std::string link_name(std::uint8_t link) { return "link 0x" + hex(link, 2); }

std::vector<std::uint64_t> bitmap_irqs(std::uint16_t bitmap) {
  std::vector<std::uint64_t> irqs;
  // Bit n stands for IRQ n: 0x0038 has bits 3, 4 and 5 set and gives 3, 4, 5.
  for (unsigned irq = 0; irq < legacy_irq_count; ++irq)
    if (((bitmap >> irq) & 1U) != 0) irqs.push_back(irq);
  return irqs;
}

std::string irq_list(std::uint16_t bitmap) {
  std::string text;
  for (const std::uint64_t irq : bitmap_irqs(bitmap)) {
    if (!text.empty()) text += ' ';
    text += std::to_string(irq);
  }
  return text.empty() ? "none" : text;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t index = 0; index < items.size(); ++index) {
    // Only the last gap gets " and ", so two items have no comma.
    if (index > 0) text += index + 1 == items.size() ? " and " : ", ";
    text += items[index];
  }
  return text;
}

char pin_letter(unsigned pin_index) {
  return static_cast<char>('A' + pin_index);
}
