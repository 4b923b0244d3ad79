// SPDX-License-Identifier: MIT
// The interrupts a link device's _PRS buffer offers: its IRQ and extended
// interrupt descriptors, decoded from the bytes the firmware returned.
#ifndef QUELBAR_LINKS_ACPI_RESOURCES_H_
#define QUELBAR_LINKS_ACPI_RESOURCES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct interrupt_descriptor {
  std::vector<std::uint32_t> irqs;  // ascending, as the descriptor lists them
  bool edge = true;                 // else level-triggered
  bool active_low = false;          // else active-high
  bool shared = false;              // else exclusive
  auto operator<=>(const interrupt_descriptor&) const = default;
};

struct resource_decoding {
  std::vector<interrupt_descriptor> interrupts;
  // Empty, or why the buffer could not be read to its end tag.
  std::string error;
};

// Walks the resource template in `bytes`, keeping the interrupt
// descriptors and stepping over every other one by its length.  Never
// reads past `bytes`, whatever the lengths say.
resource_decoding decode_interrupts(std::span<const std::uint8_t> bytes);

// The IRQs of all `descriptors`, ascending, each once.
std::vector<std::uint32_t> offered_irqs(
    std::span<const interrupt_descriptor> descriptors);

// "level low shared": how the descriptors say the line is signalled; the
// distinct forms joined with ", " where they differ.
std::string signalling(std::span<const interrupt_descriptor> descriptors);

#endif  // QUELBAR_LINKS_ACPI_RESOURCES_H_
