// SPDX-License-Identifier: MIT
// What the kernel's log says about PCI interrupts: how it routes them, and
// for each function the lines of the routing code (the table's, the MP
// table's, ACPI's), and the IRQs it gave up on.  One parser takes the
// text of a file: what dmesg prints, with or without its time stamps, the
// text the kernel's syslog(2) read gives, each line led by its level
// ("<6>"), and the journal's or a syslog file's kernel lines.  Another
// takes the kernel's records as /dev/kmsg gives them, one a line, which
// is how the running kernel's log is read: there a record is one line
// whatever its text holds.
#ifndef QUELBAR_LINKS_KERNEL_LOG_H_
#define QUELBAR_LINKS_KERNEL_LOG_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pci_function.h"

// The routing code's lines for one function.
struct logged_function {
  // "PCI INT A -> PIRQ 62, mask def8, excl 0000": the table's link.
  std::optional<std::uint8_t> table_link;
  // "found PCI INT A -> IRQ 11" or "assigned ...": the table's IRQ.
  std::optional<unsigned> table_irq;
  // "PCI INT A not found in routing table".
  bool not_in_table = false;
  // "PCI->APIC IRQ transform: INT B -> IRQ 10": the MP table's IRQ.
  std::optional<unsigned> mp_irq;
  // "can't find IRQ for PCI INT A; probably buggy MP table": the kernel
  // keeps the line register's value, as an I/O APIC input.
  bool not_in_mp_table = false;
  // "PCI INT A -> Link[LNKD] -> GSI 11 (level, high) -> IRQ 11": ACPI's.
  std::optional<unsigned> acpi_gsi;
  std::optional<unsigned> acpi_irq;
  std::string acpi_link;  // "LNKD", or empty for a fixed GSI
};

// Whether the lines of `logged` name the route its interrupts take: any
// of the table's, the MP table's or ACPI's; a function none of them names
// is not kept.
bool names_a_route(const logged_function& logged);

struct kernel_log {
  std::optional<std::string> cmdline;  // "Kernel command line: ..."
  // "ACPI: Interpreter enabled" or "ACPI: Interpreter disabled.".
  std::optional<bool> acpi_enabled;
  bool acpi_routes = false;  // "PCI: Using ACPI for IRQ routing"
  // "ACPI: Using IOAPIC for interrupt routing" (true) or "... PIC ..."
  std::optional<bool> acpi_apic;
  // "pci 0000:00:01.0: PIIX/ICH IRQ router [8086:7000]": the function the
  // table's routing code took for the router.
  std::optional<pci_address> table_router;
  std::map<pci_address, logged_function> functions;
  std::set<unsigned> nobody_cared;  // "irq 11: nobody cared ..."
  // Whether some function has a line of each kind: a log without the
  // routing code's debugging lines has none of them.
  bool has_table_lines = false;
  bool has_mp_lines = false;
  bool has_acpi_lines = false;
  // Some line was read behind the " kernel: " of the journal's or a
  // syslog file's lines, which any program may write (logger -t kernel).
  bool through_syslog = false;
};

// The log in the text of a file.  A line led by a level of a facility
// other than the kernel's ("<14>", written to /dev/kmsg by a program) is
// not read.
kernel_log parse_kernel_log(std::string_view text);

// The log in the kernel's records as reads of /dev/kmsg give them, each
// "PRIORITY,SEQUENCE,TIME,FLAGS;TEXT" on a line of its own and followed by
// its "KEY=value" lines, each led by a blank.  The kernel writes every
// byte of TEXT that is not printable, a line feed among them, as "\xNN",
// so a record is one line whatever it quotes; only records of the
// kernel's own facility (0) are read, and TEXT whole, as the kernel's.
kernel_log parse_kernel_records(std::string_view records);

// Whether no line of `log` was one the parser reads: a file that is not
// the kernel's log, or one whose boot lines are gone.
bool says_nothing(const kernel_log& log);

#endif  // QUELBAR_LINKS_KERNEL_LOG_H_
