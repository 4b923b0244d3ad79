// SPDX-License-Identifier: MIT
// Small machines for the tests of quelbar-links' core: a routing table and
// PCI functions written down as records, in calls that read like a device
// list.
#ifndef QUELBAR_TESTS_LINKS_MACHINE_H_
#define QUELBAR_TESTS_LINKS_MACHINE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pci_function.h"
#include "routing_table.h"

// Names a case in test output by its name alone.  A test file's cases lie
// in its unnamed namespace: `using ::PrintTo;` there lets GoogleTest find
// this.
template <typename Case>
void PrintTo(const Case& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

inline constexpr std::uint16_t allows_9_10_11 = 0x0E00;

// An entry with link values `links` for pins A-D, every pin with `bitmap`.
inline table_entry entry_at(std::uint8_t bus, std::uint8_t device,
                            std::uint8_t slot,
                            std::array<std::uint8_t, 4> links,
                            std::uint16_t bitmap = allows_9_10_11) {
  table_entry entry{.bus = bus, .device = device, .slot = slot};
  for (std::size_t pin = 0; pin < 4; ++pin)
    entry.pins.at(pin) = {links.at(pin), bitmap};
  return entry;
}

// A function with interrupt pin register `pin` and the kernel's `irq`.
inline pci_function function_at(pci_address address, std::uint8_t pin,
                                std::optional<unsigned> irq = std::nullopt,
                                msi_use msi = msi_use::no) {
  return {.address = address,
          .vendor_id = 0x8086,
          .device_id = 0x100E,
          .class_id = 0x0200,
          .interrupt_pin = pin,
          .irq = irq,
          .msi = msi};
}

// A PCI-to-PCI bridge with no pin of its own.
inline pci_function bridge_at(pci_address address, std::uint8_t secondary,
                              std::uint8_t subordinate) {
  return {.address = address,
          .vendor_id = 0x1B36,
          .device_id = 0x0001,
          .class_id = 0x0604,
          .bridge = bus_range{secondary, subordinate}};
}

// An Intel ISA bridge (a PIIX3, 8086:7000) whose link registers 0x60-0x63
// hold `registers`, with 256 bytes of configuration space read.
inline pci_function piix_router_at(pci_address address,
                                   std::array<std::uint8_t, 4> registers) {
  pci_function router{.address = address,
                      .vendor_id = 0x8086,
                      .device_id = 0x7000,
                      .class_id = 0x0601,
                      .name = "Intel Corporation 82371SB PIIX3 ISA"};
  router.config.assign(256, 0);
  for (std::size_t link = 0; link < 4; ++link)
    router.config.at(0x60 + link) = registers.at(link);
  return router;
}

#endif  // QUELBAR_TESTS_LINKS_MACHINE_H_
