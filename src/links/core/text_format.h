// SPDX-License-Identifier: MIT
// The words every part of quelbar-links writes the same way: hex numbers,
// bus:device labels, link names, IRQ lists and pin letters, and the counts
// they rest on.
#ifndef QUELBAR_LINKS_TEXT_FORMAT_H_
#define QUELBAR_LINKS_TEXT_FORMAT_H_

#include <cstdint>
#include <string>
#include <vector>

// IRQs 0 to 15: those of the two interrupt controllers, and of a bitmap.
constexpr unsigned legacy_irq_count = 16;
// INTA# to INTD#.
constexpr unsigned pin_count = 4;

// VALUE in lower-case hex, at least DIGITS digits: hex(0x6, 2) is "06".
std::string hex(std::uint64_t value, int digits);
// "00:03": a bus and a device (or any two bytes) as the table writes them.
std::string bus_device(std::uint8_t bus, std::uint8_t device);
// "link 0x60", as the findings name a link.
std::string link_name(std::uint8_t link);
// The IRQs a bitmap allows, lowest first.
std::vector<std::uint64_t> bitmap_irqs(std::uint16_t bitmap);
// "3 4 5", or "none".
std::string irq_list(std::uint16_t bitmap);
// "a, b and c": items as a sentence lists them.
std::string joined(const std::vector<std::string>& items);
// 'A' for pin index 0, ..., 'D' for 3.
char pin_letter(unsigned pin_index);

#endif  // QUELBAR_LINKS_TEXT_FORMAT_H_
