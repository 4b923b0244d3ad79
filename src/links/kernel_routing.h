// SPDX-License-Identifier: MIT
// How the running kernel routes PCI interrupts: whether ACPI does it, and
// which interrupt controller takes each IRQ.  Read from /proc and /sys
// without root; the parsers take text so that a test can give them any.
#ifndef QUELBAR_LINKS_KERNEL_ROUTING_H_
#define QUELBAR_LINKS_KERNEL_ROUTING_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct kernel_routing {
  bool acpi_tables = false;  // the firmware's ACPI tables are present
  // ACPI tables present and none of acpi=off, pci=noacpi, acpi=noirq on
  // the command line.
  bool acpi_routes = false;
  // The chip column of /proc/interrupts for each numbered IRQ: "XT-PIC",
  // "IO-APIC", "PCI-MSI", ...
  std::map<unsigned, std::string> irq_chips;
};

// Whether the kernel command line `cmdline` turns ACPI's PCI interrupt
// routing off.
bool cmdline_disables_acpi_routing(std::string_view cmdline);

// The chip of each numbered IRQ in the text of /proc/interrupts.
std::map<unsigned, std::string> parse_interrupt_chips(std::string_view text);

// "ACPI routes PCI interrupts; IRQs 0 9 on IO-APIC, IRQ 24 on PCI-MSI":
// the note the functions view heads with and the findings carry.
std::string describe_routing(const kernel_routing& routing);

// The live kernel's routing, from /proc/cmdline, /proc/interrupts and
// /sys/firmware/acpi/tables.
kernel_routing read_kernel_routing();

#endif  // QUELBAR_LINKS_KERNEL_ROUTING_H_
