// SPDX-License-Identifier: MIT
#include "kernel_routing.h"

#include <gtest/gtest.h>

#include "machine.h"

namespace {

using ::PrintTo;

struct cmdline_case {
  const char* name;
  const char* cmdline;
  bool disables;
};

const cmdline_case cmdline_cases[] = {
    {"Debian",
     "BOOT_IMAGE=/boot/vmlinuz-6.1.0-27-amd64 root=UUID=0c3d ro quiet\n",
     false},
    {"Empty", "", false},
    {"AcpiOff", "console=ttyS0 acpi=off noapic\n", true},
    {"AcpiOffFirst", "acpi=off", true},
    {"AcpiNoirq", "root=/dev/vda acpi=noirq", true},
    {"PciNoacpi", "pci=noacpi", true},
    {"PciNoacpiInList", "pci=usepirqmask,noacpi,nomsi", true},
    {"PciNoacpiLastInList", "quiet pci=nomsi,noacpi\n", true},
    {"TabsBetween", "ro\tacpi=off\tquiet", true},
    {"NoapicAlone", "noapic", false},
    {"AcpiForce", "acpi=force", false},
    {"AcpiOffLonger", "acpi=offline", false},
    {"PciOtherOptions", "pci=usepirqmask,nomsi", false},
    {"PciNoacpiPrefix", "pci=noacpix", false},
    {"InsideAnotherValue", "root=LABEL=acpi=off", false},
    {"PrefixedWord", "xacpi=off xpci=noacpi", false},
};

class CmdlineTest : public testing::TestWithParam<cmdline_case> {};

TEST_P(CmdlineTest, SaysWhetherAcpiRoutingIsOff) {
  EXPECT_EQ(cmdline_disables_acpi_routing(GetParam().cmdline),
            GetParam().disables);
}

INSTANTIATE_TEST_SUITE_P(KernelRouting, CmdlineTest,
                         testing::ValuesIn(cmdline_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

using chips = std::map<unsigned, std::string>;

struct interrupts_case {
  const char* name;
  const char* text;
  chips expected;
};

const interrupts_case interrupts_cases[] = {
    // QEMU's pc with acpi=off noapic: one CPU, the legacy controller.
    {"XtPic",
     "           CPU0       \n"
     "  0:        105    XT-PIC      timer\n"
     "  1:          9    XT-PIC      i8042\n"
     "  2:          0    XT-PIC      cascade\n"
     " 10:       4407    XT-PIC      eth0\n"
     " 11:         31    XT-PIC      virtio0\n"
     "NMI:          0   Non-maskable interrupts\n"
     "ERR:          0\n",
     {{0, "XT-PIC"},
      {1, "XT-PIC"},
      {2, "XT-PIC"},
      {10, "XT-PIC"},
      {11, "XT-PIC"}}},
    // Two CPUs under ACPI: I/O APIC inputs and message vectors; the named
    // rows end the list.
    {"IoApicAndMsi",
     "           CPU0       CPU1       \n"
     "  0:         42          0   IO-APIC   2-edge      timer\n"
     "  9:          0          0   IO-APIC   9-fasteoi   acpi\n"
     " 11:        120          7   IO-APIC  11-fasteoi   virtio0, eth0\n"
     " 24:          0          0   PCI-MSI 65536-edge      virtio1-config\n"
     " 25:        310          0   PCI-MSIX-0000:00:04.0   1-edge  virtio1\n"
     "NMI:          0          0   Non-maskable interrupts\n"
     "LOC:       1234       5678   Local timer interrupts\n"
     "MIS:          0\n",
     {{0, "IO-APIC"},
      {9, "IO-APIC"},
      {11, "IO-APIC"},
      {24, "PCI-MSI"},
      {25, "PCI-MSIX-0000:00:04.0"}}},
    {"InterruptRemapping",
     "            CPU0\n"
     " 120:          0   IR-PCI-MSI 512000-edge      ahci[0000:00:1f.2]\n",
     {{120, "IR-PCI-MSI"}}},
    {"NoFinalLineEnd", "  9:  3  XT-PIC  acpi", {{9, "XT-PIC"}}},
    {"Empty", "", {}},
    {"HeaderOnly", "           CPU0       CPU1\n", {}},
    // A row cut short before its chip says nothing.
    {"RowWithoutChip",
     "  7:          0          0\n  8:  1  XT-PIC  rtc0\n",
     {{8, "XT-PIC"}}},
    {"NotARow", "9 XT-PIC\n:\n 1x:  0  XT-PIC\n-1:  0  XT-PIC\n", {}},
};

class InterruptsTest : public testing::TestWithParam<interrupts_case> {};

// The I/O APIC input of each IRQ an I/O APIC takes, from the captures'
// own rows (pc-mptable's interrupts.txt, q35-acpi's), and its GSI where
// the IRQ and the pin give it (timer's IRQ 0 on pin 2 moved by an
// override does not).
TEST(KernelRouting, ReadsTheApicInputs) {
  const char* text =
      "           CPU0       \n"
      "  0:        235   IO-APIC   2-edge      timer\n"
      "  2:          0    XT-PIC      cascade\n"
      " 10:         11   IO-APIC  10-fasteoi   virtio3, eth1\n"
      " 23:         30   IO-APIC  23-fasteoi   snd_intel8x0, eth0, eth1\n"
      " 24:          0   PCI-MSI 98304-edge      shpchp\n"
      " 25:          0   IR-IO-APIC   7-fasteoi\n"
      // A second I/O APIC's pin 11, GSI 35; and a pin past the IRQ,
      // which the GSI of no chip fits.
      " 35:          4   IO-APIC  11-fasteoi   eth2\n"
      " 36:          0   IO-APIC  40-fasteoi\n"
      "NMI:          0   Non-maskable interrupts\n";
  EXPECT_EQ(parse_apic_inputs(text),
            (std::map<unsigned, apic_pin>{{0, {2, std::nullopt}},
                                          {10, {10, 10}},
                                          {23, {23, 23}},
                                          {25, {7, 25}},
                                          {35, {11, 35}},
                                          {36, {40, std::nullopt}}}));
}

TEST_P(InterruptsTest, ReadsTheChipOfEachNumberedIrq) {
  EXPECT_EQ(parse_interrupt_chips(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(KernelRouting, InterruptsTest,
                         testing::ValuesIn(interrupts_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

struct describe_case {
  const char* name;
  kernel_routing routing;
  const char* expected;
};

const describe_case describe_cases[] = {
    {"Acpi",
     {.acpi_tables = true,
      .acpi_routes = true,
      .irq_chips = {{0, "IO-APIC"}, {9, "IO-APIC"}, {24, "PCI-MSI"}}},
     "ACPI routes PCI interrupts; IRQs 0 9 on IO-APIC, IRQ 24 on PCI-MSI"},
    // The note names what the kernel was told, whether or not it shows
    // the firmware's tables.
    {"AcpiOffNoapic",
     {.irq_chips = {{0, "XT-PIC"}, {10, "XT-PIC"}},
      .cmdline = "ro acpi=off noapic"},
     "the kernel command line has acpi=off: this routing table "
     "(no I/O APIC takes IRQs) routes PCI interrupts; IRQs 0 10 on XT-PIC"},
    {"PciNoacpiWithIoApic",
     {.acpi_tables = true,
      .irq_chips = {{0, "IO-APIC"}, {10, "IO-APIC"}},
      .cmdline = "pci=noacpi"},
     "the kernel command line has pci=noacpi: the MP table (an I/O "
     "APIC takes IRQs) routes PCI interrupts; IRQs 0 10 on IO-APIC"},
    {"NoAcpiTablesRemappedApic",
     {.irq_chips = {{1, "IR-IO-APIC"}}, .live = true},
     "no ACPI tables: the MP table (an I/O APIC takes IRQs) routes PCI "
     "interrupts; IRQ 1 on IR-IO-APIC"},
    {"NothingKnownOfIrqs",
     {.live = true},
     "no ACPI tables: the MP table or this routing table routes PCI "
     "interrupts"},
    // Files of a bug report that do not say.
    {"NothingReadSays",
     {.irq_chips = {{0, "XT-PIC"}}},
     "nothing read says whether ACPI routes: this routing table (no I/O "
     "APIC takes IRQs) routes PCI interrupts; IRQ 0 on XT-PIC"},
    // Newer kernels name a message domain for each function: one group.
    {"MessageDomainPerFunction",
     {.acpi_tables = true,
      .acpi_routes = true,
      .irq_chips = {{24, "IO-APIC"},
                    {28, "PCI-MSIX-0000:00:01.0"},
                    {29, "PCI-MSIX-0000:00:01.0"},
                    {30, "PCI-MSI-0000:00:1f.2"},
                    {31, "PCI-MSIX-0000:00:03.0"}}},
     "ACPI routes PCI interrupts; IRQ 24 on IO-APIC, IRQs 28 29 31 on "
     "PCI-MSIX, IRQ 30 on PCI-MSI"},
    // Chips in the order of their lowest IRQ, each once.
    {"ChipsInterleaved",
     {.acpi_tables = true,
      .acpi_routes = true,
      .irq_chips = {{0, "A"}, {1, "B"}, {2, "A"}}},
     "ACPI routes PCI interrupts; IRQs 0 2 on A, IRQ 1 on B"},
};

class DescribeTest : public testing::TestWithParam<describe_case> {};

TEST_P(DescribeTest, SaysWhoRoutesAndWhichChipTakesEachIrq) {
  EXPECT_EQ(describe_routing(GetParam().routing), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(KernelRouting, DescribeTest,
                         testing::ValuesIn(describe_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

// Live, sysfs and /proc say how the kernel routes; a line of its log that
// says otherwise (one a program placed there, or one left after the boot's
// lines are gone) changes nothing.  From files, the log says.
struct overturn_case {
  const char* name;
  bool live;
  const char* log;
  bool acpi_routes;
  interrupt_model model;
};

const overturn_case overturn_cases[] = {
    {"LiveInterpreterDisabled", true, "ACPI: Interpreter disabled.\n", true,
     interrupt_model::acpi_apic},
    {"LivePicForRouting", true, "ACPI: Using PIC for interrupt routing\n", true,
     interrupt_model::acpi_apic},
    {"FilesInterpreterDisabled", false, "ACPI: Interpreter disabled.\n", false,
     interrupt_model::mp_apic},
};

class OverturnTest : public testing::TestWithParam<overturn_case> {};

TEST_P(OverturnTest, LiveTheLogNeverOverturnsSysfs) {
  kernel_routing routing{.acpi_tables = GetParam().live,
                         .irq_chips = {{0, "IO-APIC"}, {11, "IO-APIC"}},
                         .log = parse_kernel_log(GetParam().log),
                         .live = GetParam().live};
  settle_routing(routing);
  EXPECT_EQ(routing.acpi_routes, GetParam().acpi_routes);
  EXPECT_EQ(routing_model(routing), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(KernelRouting, OverturnTest,
                         testing::ValuesIn(overturn_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
