// SPDX-License-Identifier: MIT
// A PCI function as quelbar-links sees it: the plain record that the PCI
// reader fills from libpci and that the join and the checks take.  Nothing
// here knows libpci, so a test can write a machine down as a list.
#ifndef QUELBAR_LINKS_PCI_FUNCTION_H_
#define QUELBAR_LINKS_PCI_FUNCTION_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// domain:bus:device.function.
struct pci_address {
  std::uint16_t domain = 0;
  std::uint8_t bus = 0;
  std::uint8_t device = 0;    // 0-31
  std::uint8_t function = 0;  // 0-7
  auto operator<=>(const pci_address&) const = default;
};

// "0000:00:03.0", as lspci -D writes it.
std::string format_address(const pci_address& address);

// The buses behind a PCI-to-PCI or CardBus bridge (PCI Express ports
// included): its secondary bus up to its subordinate bus.
struct bus_range {
  std::uint8_t secondary = 0;
  std::uint8_t subordinate = 0;
};

// Whether the function delivers its interrupts as messages (MSI or MSI-X)
// rather than through its pin; unknown where nothing says.
enum class msi_use { no, yes, unknown };

struct pci_function {
  pci_address address;
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  // Base class in the high byte, subclass in the low: 0x0601 is an ISA
  // bridge, 0x0604 a PCI-to-PCI bridge.
  std::uint16_t class_id = 0;
  // The name as lspci shows it ("vendor device", from pci.ids), or empty
  // where it was not looked up.
  std::string name;
  // The interrupt pin register (config 0x3D): 1-4 for INTA#-INTD#, 0 for
  // none; anything else is a bad value, kept as read.
  std::uint8_t interrupt_pin = 0;
  // Live: the IRQ the kernel reports; from a dump: the interrupt line
  // register (config 0x3C).  None where neither is known.
  std::optional<unsigned> irq;
  msi_use msi = msi_use::unknown;
  // Live: sysfs `enable`, whether a driver (or anything) has enabled the
  // function; none from a dump, or where it cannot be read.  A function
  // not enabled keeps the firmware's stale IRQ in sysfs.
  std::optional<bool> enabled;
  // Set for a bridge, whose buses the join follows back up to the table.
  std::optional<bus_range> bridge;
  // As much of configuration space as could be read from offset 0: 64
  // bytes for an unprivileged live read or an lspci -x dump, 256 or more
  // otherwise.  The router's link registers lie past the first 64.
  std::vector<std::uint8_t> config;
};

// The interrupt line register's offset in configuration space.
inline constexpr std::size_t interrupt_line_offset = 0x3C;

// The interrupt line register as read, none where configuration space was
// not read that far.  The firmware (or an OS routing through the table)
// writes the IRQ of the function's pin there.
std::optional<unsigned> interrupt_line_register(const pci_function& function);

// Whether the configuration space read holds only ones: no function
// answers there any more (removed behind a hotplug port, or powered off).
bool reads_all_ones(const pci_function& function);

#endif  // QUELBAR_LINKS_PCI_FUNCTION_H_
