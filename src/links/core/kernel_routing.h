// SPDX-License-Identifier: MIT
// How the running kernel routes PCI interrupts: whether ACPI does it, and
// which interrupt controller takes each IRQ.  Read live from /proc and
// /sys without root, or from the files of a bug report (io/kernel_source.h);
// the parsers take text so that a test can give them any.
#ifndef QUELBAR_LINKS_KERNEL_ROUTING_H_
#define QUELBAR_LINKS_KERNEL_ROUTING_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kernel_log.h"

// An I/O APIC input as /proc/interrupts shows it: "35: ... IO-APIC
// 11-fasteoi" is pin 11 of the chip that takes IRQ 35, which may be any of
// the machine's I/O APICs.  On x86 the kernel numbers an I/O APIC's IRQs
// at or above 16 by their GSI, and its IRQs below 16 by the ISA IRQ they
// are, which only the I/O APIC whose GSI base is 0 takes; so IRQ 35 on
// pin 11 is GSI 35, on a chip based at 24.  The GSI is not known where
// the numbers fit neither (IRQ 9 on pin 20: an ISA IRQ moved by ACPI's
// override, whose GSI /proc/interrupts does not show).
struct apic_pin {
  unsigned pin = 0;
  std::optional<unsigned> gsi;
  bool operator==(const apic_pin&) const = default;
};

struct kernel_routing {
  // ACPI is enabled: the kernel shows the firmware's ACPI tables (it does
  // not under acpi=off), or, from a bug report's files, its log says the
  // interpreter is enabled.
  bool acpi_tables = false;
  // ACPI enabled and none of acpi=off, pci=noacpi, acpi=noirq on the
  // command line, or, from a bug report's files, the log's "PCI: Using
  // ACPI for IRQ routing".
  bool acpi_routes = false;
  // The chip column of /proc/interrupts for each numbered IRQ: "XT-PIC",
  // "IO-APIC", "PCI-MSI", ...
  std::map<unsigned, std::string> irq_chips;
  // The I/O APIC input of each IRQ an I/O APIC takes ("11-fasteoi").
  std::map<unsigned, apic_pin> apic_inputs;
  std::string cmdline;  // /proc/cmdline, or the log's; empty if unknown
  std::optional<kernel_log> log;  // where the kernel's log was read
  bool live = false;  // read from the running system, not from files
};

// How the kernel routes a pin's interrupts, decided for the whole boot.
enum class interrupt_model {
  acpi_apic,  // ACPI's _PRT, GSIs on the I/O APIC
  acpi_pic,   // ACPI's _PRT and link devices, on the 8259 PICs
  mp_apic,    // the MP table, on the I/O APIC (acpi=off with an APIC)
  table_pic,  // this routing table through the router, on the PICs
  unknown,    // nothing read says
};

// The model of `routing`: ACPI's where it routes, in the APIC model where
// the log says so or an I/O APIC takes IRQs; else the MP table where an
// I/O APIC takes IRQs, the table where only the PICs do.
interrupt_model routing_model(const kernel_routing& routing);

// The first word of `cmdline` that turns ACPI's PCI interrupt routing off
// ("acpi=off", "pci=noacpi", ...), or empty.
std::string_view acpi_routing_switch(std::string_view cmdline);

// Whether the kernel command line `cmdline` turns ACPI's PCI interrupt
// routing off.
bool cmdline_disables_acpi_routing(std::string_view cmdline);

// The chip of each numbered IRQ in the text of /proc/interrupts.
std::map<unsigned, std::string> parse_interrupt_chips(std::string_view text);
// The I/O APIC input of each IRQ an I/O APIC takes, in the same text:
// " 11:  30  IO-APIC  11-fasteoi  eth0" gives IRQ 11 pin 11, GSI 11.
std::map<unsigned, apic_pin> parse_apic_inputs(std::string_view text);

// Fills what follows from the parts read: acpi_tables from the log where
// the tables were not looked for (a bug report's files), acpi_routes, the
// command line from the log.
void settle_routing(kernel_routing& routing);

// "ACPI routes PCI interrupts; IRQs 0 9 on IO-APIC, IRQ 24 on PCI-MSI":
// the note the functions view heads with and the findings carry.
std::string describe_routing(const kernel_routing& routing);

#endif  // QUELBAR_LINKS_KERNEL_ROUTING_H_
