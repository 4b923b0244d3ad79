// SPDX-License-Identifier: MIT
// The kernel's log, read from real lines: those of the captures in
// tests/data/links (their dmesg.txt), time stamps and all.
#include "kernel_log.h"

#include <gtest/gtest.h>

namespace {

constexpr pci_address at(std::uint8_t bus, std::uint8_t device,
                         std::uint8_t function = 0) {
  return {.bus = bus, .device = device, .function = function};
}

// pc-pirq (acpi=off noapic): the table's lines.
TEST(KernelLog, ReadsTheTablesLines) {
  kernel_log log = parse_kernel_log(
      "[    0.000000] Kernel command line: console=ttyS0 acpi=off noapic\n"
      "[    1.272000] ACPI: Interpreter disabled.\n"
      "[    1.492000] pci 0000:00:01.0: PIIX/ICH IRQ router [8086:7000]\n"
      "[    3.640133] e1000 0000:00:03.0: PCI INT A -> PIRQ 62, mask def8, "
      "excl 0000\n"
      "[    3.640133] e1000 0000:00:03.0: PCI INT A -> newirq 11\n"
      "[    3.640133] e1000 0000:00:03.0: found PCI INT A -> IRQ 11\n"
      "[    2.192035] pcieport 0000:00:02.0: assigned PCI INT A -> IRQ 11\n"
      "[    4.940214] snd_hda_intel 0000:00:07.0: PCI INT A not found in "
      "routing table\n"
      "[    3.928151] e1000 0000:01:01.0: using bridge 0000:00:06.0 INT B to "
      "get INT A\n");
  EXPECT_EQ(log.cmdline, "console=ttyS0 acpi=off noapic");
  EXPECT_EQ(log.acpi_enabled, false);
  EXPECT_FALSE(log.acpi_routes);
  EXPECT_EQ(log.table_router, at(0, 1));
  ASSERT_TRUE(log.functions.contains(at(0, 3)));
  EXPECT_EQ(log.functions[at(0, 3)].table_link, 0x62);
  EXPECT_EQ(log.functions[at(0, 3)].table_irq, 11U);
  EXPECT_EQ(log.functions[at(0, 2)].table_irq, 11U);
  EXPECT_TRUE(log.functions[at(0, 7)].not_in_table);
  // A line that names no route leaves the function out.
  EXPECT_FALSE(log.functions.contains(at(1, 1)));
  EXPECT_TRUE(log.has_table_lines);
  EXPECT_FALSE(log.has_mp_lines);
}

// pc-mptable (acpi=off): the MP table's lines, and the IRQ given up on.
TEST(KernelLog, ReadsTheMpTablesLinesAndNobodyCared) {
  kernel_log log = parse_kernel_log(
      "[    3.892148] e1000 0000:01:01.0: using bridge 0000:00:06.0 INT B to "
      "get IRQ 10\n"
      "[    3.892148] e1000 0000:01:01.0: PCI->APIC IRQ transform: INT B -> "
      "IRQ 10\n"
      "[    7.468371] irq 11: nobody cared (try booting with the \"irqpoll\" "
      "option)\n"
      "[    7.468371] Disabling IRQ #11\n");
  EXPECT_EQ(log.functions[at(1, 1)].mp_irq, 10U);
  EXPECT_TRUE(log.has_mp_lines);
  EXPECT_EQ(log.nobody_cared, std::set<unsigned>{11});
}

// q35-acpi, and ACPI's own lookups with its debugging on.
TEST(KernelLog, ReadsAcpisLines) {
  kernel_log log = parse_kernel_log(
      "[    1.277270] ACPI: Interpreter enabled\n"
      "[    1.279077] ACPI: Using IOAPIC for interrupt routing\n"
      "[    1.673188] PCI: Using ACPI for IRQ routing\n"
      "e1000 0000:02:01.0: PCI INT A -> Link[LNKD] -> GSI 11 (level, high) "
      "-> IRQ 11\n"
      "virtio-pci 0000:00:05.0: PCI INT A -> GSI 21 (level, high) -> IRQ 21\n");
  EXPECT_EQ(log.acpi_enabled, true);
  EXPECT_TRUE(log.acpi_routes);
  EXPECT_EQ(log.acpi_apic, true);
  EXPECT_EQ(log.functions[at(2, 1)].acpi_link, "LNKD");
  EXPECT_EQ(log.functions[at(2, 1)].acpi_gsi, 11U);
  EXPECT_EQ(log.functions[at(0, 5)].acpi_gsi, 21U);
  EXPECT_EQ(log.functions[at(0, 5)].acpi_irq, 21U);
  EXPECT_EQ(log.functions[at(0, 5)].acpi_link, "");
}

// The live read (klogctl) puts each line's level first: pc-acpi's lines as
// the running kernel gave them to the tool.
TEST(KernelLog, ReadsLinesLedByTheirLevel) {
  kernel_log log = parse_kernel_log(
      "<6>[    1.673188] PCI: Using ACPI for IRQ routing\n"
      "<6>[    3.911054] e1000 0000:00:03.0: PCI INT A -> Link[LNKC] -> GSI 11 "
      "(level, high) -> IRQ 11\n"
      "<0>[    9.138197] irq 10: nobody cared (try booting with the "
      "\"irqpoll\" option)\n"
      "<6>e1000 0000:01:01.0: PCI->APIC IRQ transform: INT B -> IRQ 10\n"
      "<7>snd_intel8x0 0000:00:08.0: can't find IRQ for PCI INT A; probably "
      "buggy MP table\n");
  EXPECT_TRUE(log.acpi_routes);
  EXPECT_EQ(log.functions[at(0, 3)].acpi_link, "LNKC");
  EXPECT_EQ(log.functions[at(0, 3)].acpi_irq, 11U);
  EXPECT_EQ(log.functions[at(1, 1)].mp_irq, 10U);
  EXPECT_EQ(log.nobody_cared, std::set<unsigned>{10});
  EXPECT_TRUE(log.functions[at(0, 8)].not_in_mp_table);
  EXPECT_TRUE(log.has_mp_lines);
}

// A bug report's log is as often the journal's or a syslog file's: the
// same lines behind a time and a host, in journalctl's forms.
TEST(KernelLog, ReadsTheJournalsLines) {
  kernel_log log = parse_kernel_log(
      "Dec 19 10:46:24 pc kernel: Kernel command line: acpi=off\n"
      "2026-12-19T10:46:25+0000 pc kernel: e1000 0000:01:01.0: "
      "PCI->APIC IRQ transform: INT B -> IRQ 10\n"
      "[    7.468371] pc kernel: irq 11: nobody cared (try booting with the "
      "\"irqpoll\" option)\n"
      "Dec 19 10:46:26 pc kernel: [    3.640133] e1000 0000:00:03.0: PCI INT "
      "A -> PIRQ 62, mask def8, excl 0000\n"
      "-- Boot 5f1c --\n");
  EXPECT_EQ(log.cmdline, "acpi=off");
  EXPECT_EQ(log.functions[at(1, 1)].mp_irq, 10U);
  EXPECT_EQ(log.nobody_cared, std::set<unsigned>{11});
  EXPECT_EQ(log.functions[at(0, 3)].table_link, 0x62);
}

// Lines cut short or shaped otherwise say nothing.
TEST(KernelLog, IgnoresWhatItDoesNotKnow) {
  kernel_log log = parse_kernel_log(
      "[ 1.0\n"
      "e1000 0000:00:03.0: PCI INT E -> PIRQ 62\n"
      "e1000 0000:00:03.0: PCI INT A -> PIRQ zz\n"
      "e1000 0000:00:20.0: found PCI INT A -> IRQ 11\n"
      "e1000 0000:00:03.0 found PCI INT A -> IRQ 11\n"
      "irq 11: something else\n"
      "ACPI: PCI: Interrupt link LNKA configured for IRQ 10\n"
      // The words of the journal's mark after a driver's address.
      "pci 0000:00:04.0: kernel: irq 12: nobody cared\n");
  EXPECT_TRUE(log.functions.empty());
  EXPECT_TRUE(log.nobody_cared.empty());
  EXPECT_FALSE(log.has_table_lines);
}

// Lines that a program, not the kernel, placed in the log: each read as
// no routing fact.  The live log is read as /dev/kmsg's records, a file
// as its text.
enum class log_form { records, text };

struct injected_case {
  const char* name;
  log_form form;
  const char* log;
};

const injected_case injected_cases[] = {
    // A program's file name with a line feed in it, quoted by the kernel's
    // warning about an empty argv: /dev/kmsg writes the line feed as \x0a.
    {"NullArgvRecordWithLineFeed", log_form::records,
     "4,512,9000000,-;process 'sh' launched 'a\\x0airq 11: nobody "
     "cared\\x0ae1000 0000:00:03.0: PCI->APIC IRQ transform: INT A -> IRQ "
     "5' with NULL argv: empty string added\n"},
    // The same name with the journal's mark in it, as a record and as
    // dmesg's text of it.
    {"NullArgvRecordWithKernelMark", log_form::records,
     "4,513,9000000,-;process 'sh' launched 'a kernel: irq 9: nobody cared' "
     "with NULL argv: empty string added\n"},
    {"NullArgvLineWithKernelMark", log_form::text,
     "[    9.000000] process 'sh' launched 'a kernel: irq 9: nobody cared' "
     "with NULL argv: empty string added\n"},
    {"NullArgvLineWithKernelMarkUntimed", log_form::text,
     "process 'x y z' launched 'a kernel: irq 9: nobody cared' with NULL "
     "argv: empty string added\n"},
    // What a program writes to /dev/kmsg: the user facility, whatever
    // level it names.
    {"UserRecord", log_form::records,
     "14,514,9000000,-;irq 11: nobody cared\n"},
    {"UserRecordAtKernelLevel", log_form::records,
     "8,515,9000000,-;irq 11: nobody cared\n"},
    {"UserLineOfSyslogRead", log_form::text, "<14>irq 11: nobody cared\n"},
    {"UserLineOfSyslogReadTimed", log_form::text,
     "<12>[    9.000000] e1000 0000:00:03.0: PCI INT A -> PIRQ 62, mask "
     "def8, excl 0000\n"},
    // A record's "KEY=value" lines are not records.
    {"RecordsDictionaryLine", log_form::records,
     "6,516,9000000,-;e1000 0000:00:03.0: eth0 up\n irq 11: nobody cared\n"},
    {"NoRecordHead", log_form::records, "irq 11: nobody cared\n"},
};

kernel_log parsed(log_form form, const char* log) {
  return form == log_form::records ? parse_kernel_records(log)
                                   : parse_kernel_log(log);
}

class InjectedTest : public testing::TestWithParam<injected_case> {};

TEST_P(InjectedTest, ReadsNoRoutingFactFromIt) {
  kernel_log log = parsed(GetParam().form, GetParam().log);
  EXPECT_TRUE(log.nobody_cared.empty());
  EXPECT_TRUE(log.functions.empty());
  EXPECT_FALSE(log.through_syslog);
}

INSTANTIATE_TEST_SUITE_P(KernelLog, InjectedTest,
                         testing::ValuesIn(injected_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

// The kernel's own records, of any level, read as the text's lines are.
TEST(KernelLog, ReadsTheKernelsRecords) {
  kernel_log log = parse_kernel_records(
      "6,339,1673188,-;PCI: Using ACPI for IRQ routing\n"
      "6,412,3911054,-;e1000 0000:00:03.0: PCI INT A -> Link[LNKC] -> GSI 11 "
      "(level, high) -> IRQ 11\n"
      " SUBSYSTEM=pci\n"
      " DEVICE=+pci:0000:00:03.0\n"
      "0,500,9138197,-;irq 10: nobody cared (try booting with the "
      "\"irqpoll\" option)\n"
      "7,501,9138198,c;Kernel command line: console=ttyS0 a\\x1b[2J\n");
  EXPECT_TRUE(log.acpi_routes);
  EXPECT_EQ(log.functions[at(0, 3)].acpi_irq, 11U);
  EXPECT_EQ(log.nobody_cared, std::set<unsigned>{10});
  EXPECT_EQ(log.cmdline, "console=ttyS0 a\\x1b[2J");
  EXPECT_FALSE(log.through_syslog);
}

// Lines behind the journal's or a syslog file's mark are said to be, so
// that the reader can warn that any program may have written them.
TEST(KernelLog, SaysWhereLinesCameThroughSyslog) {
  EXPECT_TRUE(
      parse_kernel_log("Dec 19 10:46:24 pc kernel: irq 11: nobody cared\n")
          .through_syslog);
  EXPECT_FALSE(
      parse_kernel_log("[    7.468371] irq 11: nobody cared\n").through_syslog);
}

}  // namespace
