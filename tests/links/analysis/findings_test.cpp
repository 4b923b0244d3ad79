// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "all_checks.h"
#include "machine.h"

namespace {

using ::PrintTo;

// A machine with nothing wrong: the router, a PIIX3 at 00:01.0, sends
// link 0x60 to IRQ 10 and 0x61 to 11 and leaves 0x62 and 0x63 unrouted;
// the function in slot 1, 00:03.0, has pin A on link 0x61 and IRQ 11.
struct machine {
  routing_table table;
  std::vector<pci_function> functions;
};

machine clean_machine() {
  machine board;
  board.table.version_major = 1;
  board.table.table_size = 64;
  board.table.router_devfn = 0x08;
  board.table.compatible_router = 0x70008086;
  board.table.checksum = checksum_state::valid;
  board.table.entries = {entry_at(0, 1, 0, {0x60, 0x61, 0x62, 0x63}),
                         entry_at(0, 3, 1, {0x61, 0x62, 0x63, 0x60})};
  board.functions = {
      piix_router_at({.bus = 0, .device = 1}, {10, 11, 0x80, 0x80}),
      function_at({.bus = 0, .device = 3}, 1, 11)};
  return board;
}

// cppcheck-suppress constParameter ; the cases change what these return
pci_function& router(machine& board) { return board.functions[0]; }
// cppcheck-suppress constParameter
pci_function& slot1(machine& board) { return board.functions[1]; }

// What a person reads in one finding, short of its message.
struct expected_finding {
  severity level;
  std::string code;  // as the views write it
  std::string where;
  bool operator==(const expected_finding&) const = default;
};

std::ostream& operator<<(std::ostream& os, const expected_finding& item) {
  return os << severity_name(item.level) << ' ' << item.code << ' '
            << item.where;
}

// A live kernel routing through the table on the PICs (acpi=off noapic).
kernel_routing table_kernel() {
  kernel_routing kernel;
  kernel.live = true;
  kernel.cmdline = "acpi=off noapic";
  kernel.irq_chips = {{0, "XT-PIC"}};
  settle_routing(kernel);
  return kernel;
}

// The findings of `board`.  A live machine without a kernel named routes
// through the table (table_kernel), whose routing note is left out.
std::vector<finding> check(const machine& board, device_source source,
                           const kernel_routing* kernel = nullptr) {
  static const kernel_routing pic = table_kernel();
  const bool default_kernel =
      kernel == nullptr && source == device_source::live;
  if (default_kernel) kernel = &pic;
  auto routes = route_functions(board.table, board.functions);
  const table_router found_router =
      find_table_router(board.table, board.functions);
  auto uses = decide_routes(board.functions, routes, found_router, kernel);
  auto lines = collect_lines(board.table, routes, found_router);
  std::vector<finding> found =
      check_wiring({board.table, board.functions, routes, lines, found_router,
                    source, kernel, uses});
  if (default_kernel)
    std::erase_if(found, [](const finding& item) {
      return item.code == finding_code::routing;
    });
  return found;
}

// A VIA 686B at 00:01.0 that sends link 1 to IRQ 11 (0x55 bits 7-4), and
// in place of slot 1 its USB function 00:01.2, IRQ 11, pin A on link 1,
// whose own routing register (its interrupt line register) holds `own`.
void via_686_with_usb_routed_to(machine& board, std::uint8_t own) {
  board.table.compatible_router = 0x06861106;
  board.table.entries = {entry_at(0, 1, 0, {1, 2, 3, 4})};
  router(board).vendor_id = 0x1106;
  router(board).device_id = 0x0686;
  router(board).config.assign(256, 0);
  router(board).config[0x55] = 0xB0;
  slot1(board) = function_at({.bus = 0, .device = 1, .function = 2}, 1, 11);
  slot1(board).config.assign(64, 0);
  slot1(board).config[0x3C] = own;
}

struct finding_case {
  const char* name;
  void (*change)(machine&);
  device_source source;
  std::vector<expected_finding> expected;
  // Words the findings' messages must hold between them, and must not.
  std::vector<std::string> says = {};
  std::vector<std::string> never_says = {};
};

constexpr auto live = device_source::live;
constexpr auto dump = device_source::dump;
constexpr auto error = severity::error;
constexpr auto warning = severity::warning;
constexpr auto note = severity::note;

const finding_case finding_cases[] = {
    {"Clean", [](machine&) {}, live, {}},
    {"CleanFromDump", [](machine&) {}, dump, {}},
    {"Checksum",
     [](machine& board) { board.table.checksum = checksum_state::invalid; },
     live,
     {{error, "checksum", "table"}},
     {"64 bytes"}},
    {"SizeBelowHeader",
     [](machine& board) {
       board.table.table_size = 16;
       board.table.checksum = checksum_state::untested;
     },
     live,
     {{error, "size", "table"}},
     {"16 bytes"}},
    {"SizePastWindow",
     [](machine& board) { board.table.checksum = checksum_state::past_window; },
     live,
     {{error, "size", "table"}},
     {"past the end of the BIOS area"}},
    {"SizeNotWholeEntries",
     [](machine& board) {
       board.table.table_size = 72;
       board.table.checksum = checksum_state::untested;
     },
     live,
     {{error, "size", "table"}},
     {"72 bytes"}},
    {"Version",
     [](machine& board) { board.table.version_minor = 1; },
     live,
     {{warning, "version", "table"}},
     {"1.1"}},
    {"LinkBitmapsDiffer",
     [](machine& board) { board.table.entries[0].pins[0].bitmap = 0x0C00; },
     live,
     {{warning, "link-bitmaps-differ", "link 0x60"}},
     {"10 11 at 00:01 A", "9 10 11 at 00:03 D"}},
    {"SystemIrqInBitmap",
     [](machine& board) {
       board.table.entries[0].pins[0].bitmap = 0x0F00;
       board.table.entries[1].pins[3].bitmap = 0x0F00;
     },
     live,
     {{warning, "system-irq-in-bitmap", "link 0x60"}},
     {"IRQ 8 (the real-time clock)"}},
    {"EverySystemIrq",
     [](machine& board) {
       for (auto& entry : board.table.entries) entry.pins[0].bitmap = 0x2107;
     },
     live,
     {{error, "outside-bitmap", "0000:00:03.0"},
      {warning, "link-bitmaps-differ", "link 0x60"},
      {warning, "link-bitmaps-differ", "link 0x61"},
      {warning, "system-irq-in-bitmap", "link 0x60"},
      {warning, "system-irq-in-bitmap", "link 0x61"}},
     {"IRQs 0 (the system timer), 1 (the keyboard), 2 (", " and 13 ("}},
    {"BitmapWithoutLink",
     [](machine& board) { board.table.entries[1].pins[3].link = 0; },
     live,
     {{warning, "bitmap-without-link", "entry 00:03"}},
     {"pin D (IRQs 9 10 11)"}},
    {"DuplicateEntry",
     [](machine& board) {
       board.table.entries.push_back(board.table.entries[1]);
       board.table.entries.back().slot = 0;
     },
     live,
     {{warning, "duplicate-entry", "entry 00:03"}},
     {"entries 1 and 2"}},
    {"ManyDuplicateEntries",
     [](machine& board) {
       board.table.entries.insert(board.table.entries.end(), 10,
                                  board.table.entries[1]);
       for (std::size_t index = 2; index < 12; ++index)
         board.table.entries[index].slot = 0;
     },
     live,
     {{warning, "duplicate-entry", "entry 00:03"}},
     {"entries 1, 2, 3, 4, 5, 6, 7, 8 and 3 more (counted"}},
    {"DuplicateSlot",
     [](machine& board) {
       board.table.entries.push_back(
           entry_at(0, 4, 1, {0x62, 0x63, 0x60, 0x61}));
     },
     live,
     {{warning, "duplicate-slot", "slot 1"},
      {note, "empty-entry", "entry 00:04"}},
     {"00:03 and 00:04"}},
    // Slot 0 is no slot: any number of entries are built into the board.
    {"BoardEntriesAreNoDuplicateSlots",
     [](machine& board) {
       board.table.entries.push_back(
           entry_at(0, 4, 0, {0x62, 0x63, 0x60, 0x61}));
       board.functions.push_back(function_at({.bus = 0, .device = 4}, 0));
     },
     live,
     {}},
    {"ExclusiveIrqNotAllowed",
     [](machine& board) { board.table.exclusive_irqs = 0x0820; },
     live,
     {{warning, "exclusive-irq-not-allowed", "table"}},
     {"IRQs 5 11 aside", "allows 5"}},
    {"ExclusiveIrqAllowed",
     [](machine& board) { board.table.exclusive_irqs = 0x0800; },
     live,
     {}},
    // The PIIX3 at 00:01.0 is the router on the bus.
    {"RouterMissing",
     [](machine& board) { board.table.router_devfn = 0x09; },
     live,
     {{error, "router-missing", "0000:00:01.1"},
      {warning, "router-differs", "0000:00:01.1"}},
     {"where no function is",
      "the router on the bus is 0000:00:01.0 (Intel 82371SB"}},
    {"RouterNotBridge",
     [](machine& board) { router(board).class_id = 0x0300; },
     live,
     {{error, "router-not-bridge", "0000:00:01.0"}},
     {"class 0300"}},
    // The q35 case: the table names a PIIX where the VGA function is.
    {"RouterIsVga",
     [](machine& board) {
       router(board) = function_at({.bus = 0, .device = 1}, 0);
       router(board).vendor_id = 0x1234;
       router(board).device_id = 0x1111;
       router(board).class_id = 0x0300;
     },
     live,
     {{error, "router-not-bridge", "0000:00:01.0"},
      {note, "router-id", "0000:00:01.0"}},
     {"PIIX/ICH IRQ router [1234:1111]",
      "1234:1111, the table names 8086:7000"}},
    // Another kind of bridge is a bridge: no error, but no registers read.
    {"RouterOtherBridge",
     [](machine& board) { router(board).class_id = 0x0680; },
     live,
     {}},
    {"RouterId",
     [](machine& board) { board.table.compatible_router = 0x122E8086; },
     live,
     {{note, "router-id", "0000:00:01.0"}},
     {"8086:122e as compatible"}},
    {"NoCompatibleRouterNamed",
     [](machine& board) { board.table.compatible_router = 0; },
     live,
     {}},
    {"NoEntry",
     [](machine& board) {
       board.functions.push_back(function_at({.bus = 0, .device = 9}, 1, 10));
     },
     live,
     {{error, "no-entry", "0000:00:09.0"}},
     {"\"PCI INT A not found in routing table\""}},
    {"NoEntryBehindBridge",
     [](machine& board) {
       board.functions.push_back(bridge_at({.bus = 0, .device = 9}, 1, 1));
       board.functions.push_back(function_at({.bus = 1, .device = 0}, 2, 10));
     },
     live,
     {{error, "no-entry", "0000:01:00.0"}},
     {"0000:00:09.0", "PCI INT B"}},
    {"NotConnected",
     [](machine& board) {
       slot1(board).interrupt_pin = 2;
       board.table.entries[1].pins[1] = {0, 0};
     },
     live,
     {{error, "not-connected", "0000:00:03.0"}},
     {"pin B of entry 00:03"}},
    {"EmptyEntry",
     [](machine& board) {
       board.table.entries.push_back(
           entry_at(0, 5, 2, {0x60, 0x61, 0x62, 0x63}));
     },
     live,
     {{note, "empty-entry", "entry 00:05"}},
     {"slot 2"}},
    // One note for a device however many entries it has.
    {"EmptyEntryTwice",
     [](machine& board) {
       auto entry = entry_at(0, 5, 0, {0x60, 0x61, 0x62, 0x63});
       board.table.entries.insert(board.table.entries.end(), 2, entry);
     },
     live,
     {{warning, "duplicate-entry", "entry 00:05"},
      {note, "empty-entry", "entry 00:05"}}},
    // A function without a pin is present all the same.
    {"EntryOfFunctionWithoutPin",
     [](machine& board) {
       board.table.entries.push_back(
           entry_at(0, 5, 2, {0x60, 0x61, 0x62, 0x63}));
       board.functions.push_back(function_at({.bus = 0, .device = 5}, 0));
     },
     live,
     {}},
    {"OutsideBitmap",
     [](machine& board) {
       slot1(board).irq = 5;
       router(board).config[0x61] = 5;
     },
     live,
     {{error, "outside-bitmap", "0000:00:03.0"},
      {warning, "routed-outside-bitmap", "link 0x61"}},
     {"IRQ 5", "link 0x61", "\"doesn't match PIRQ mask\"", "pci=usepirqmask"},
     {"interrupt line register"}},
    {"OutsideBitmapFromDump",
     [](machine& board) {
       slot1(board).irq = 5;
       router(board).config[0x61] = 5;
     },
     dump,
     {{warning, "outside-bitmap", "0000:00:03.0"},
      {warning, "routed-outside-bitmap", "link 0x61"}},
     {"interrupt line register"}},
    {"IrqsDiffer",
     [](machine& board) {
       router(board).config.resize(64);
       board.functions.push_back(
           function_at({.bus = 0, .device = 3, .function = 1}, 1, 10));
     },
     live,
     {{error, "irqs-differ", "link 0x61"}},
     {"0000:00:03.0 IRQ 11 and 0000:00:03.1 IRQ 10",
      "\"IRQ routing conflict\""},
     {"interrupt line register"}},
    // A dump's line registers alone say nothing of the kernel's IRQs.
    {"IrqsDifferFromDump",
     [](machine& board) {
       router(board).config.resize(64);
       board.functions.push_back(
           function_at({.bus = 0, .device = 3, .function = 1}, 1, 10));
     },
     dump,
     {}},
    // A function using MSI has no say in the line's IRQ.
    {"IrqsDifferNotForMsi",
     [](machine& board) {
       board.functions.push_back(function_at(
           {.bus = 0, .device = 3, .function = 1}, 1, 10, msi_use::yes));
     },
     live,
     {}},
    {"LostInterrupt",
     [](machine& board) { router(board).config[0x61] = 10; },
     live,
     {{error, "lost-interrupt", "0000:00:03.0"}},
     {"arrive on IRQ 10 (the router sends link 0x61 there)",
      "listens for them on IRQ 11 (table 0x61, from sysfs)",
      "Linux logs \"irq 10: nobody cared\""},
     {"interrupt line register", "logged"}},
    // From a dump alone the route in use, and the kernel's IRQ, are
    // unknown: nothing is said to be lost.
    {"LostInterruptNotFromDumpAlone",
     [](machine& board) { router(board).config[0x61] = 10; },
     dump,
     {}},
    {"LostInterruptNotForMsi",
     [](machine& board) {
       router(board).config[0x61] = 10;
       slot1(board).msi = msi_use::yes;
     },
     live,
     {}},
    // A function nothing has enabled keeps a stale IRQ: its pin is unused.
    {"LostInterruptNotWhenNotEnabled",
     [](machine& board) {
       router(board).config[0x61] = 10;
       slot1(board).enabled = false;
     },
     live,
     {}},
    // Routing through the table, Linux sets the router itself: a line it
    // left unrouted carries the function's interrupts nowhere.
    {"LostInterruptWhereNotRouted",
     [](machine& board) { router(board).config[0x61] = 0x80; },
     live,
     {{error, "lost-interrupt", "0000:00:03.0"},
      {warning, "link-disabled", "link 0x61"}},
     {"reach no IRQ (the router routes link 0x61 to no IRQ)",
      "0000:00:03.0 uses it"}},
    {"FunctionGone",
     [](machine& board) {
       board.functions.push_back(
           function_at({.bus = 0, .device = 3, .function = 1}, 0xFF, 255));
       board.functions.back().config.assign(64, 0xFF);
     },
     live,
     {{warning, "function-gone", "0000:00:03.1"}},
     {"reads all ones"},
     {"bad-pin"}},
    {"LinkDisabledNotForMsi",
     [](machine& board) {
       router(board).config[0x61] = 0x80;
       slot1(board).msi = msi_use::yes;
     },
     live,
     {}},
    // Link 0x62 has pins but no function; its register holds IRQ 3.
    {"RoutedOutsideBitmap",
     [](machine& board) { router(board).config[0x62] = 3; },
     dump,
     {{warning, "routed-outside-bitmap", "link 0x62"}},
     {"to IRQ 3", "they allow 9 10 11"}},
    // A PIIX3 has no register at 0x68.
    {"UnknownLink",
     [](machine& board) { board.table.entries[1].pins[0].link = 0x68; },
     live,
     {{error, "unknown-link", "link 0x68"}},
     {"no register for link 0x68", "its links are 0x60 0x61 0x62 0x63",
      "00:03 A"}},
    // An ICH9 has, and routes it to the function's IRQ.
    {"HighLinkOnIch",
     [](machine& board) {
       board.table.compatible_router = 0x29188086;
       router(board).device_id = 0x2918;
       router(board).config[0x68] = 11;
       board.table.entries[1].pins[0].link = 0x68;
     },
     live,
     {}},
    // The table calls an ICH9 compatible with a PIIX3, which has four of
    // its eight registers.
    {"CompatibleLaidOutOtherwise",
     [](machine& board) { router(board).device_id = 0x2918; },
     live,
     {{warning, "router-differs", "0000:00:01.0"},
      {note, "router-id", "0000:00:01.0"}},
     {"8086:7000 (Intel 82371SB", "lay out their link registers differently"}},
    // A VIA 686B at 00:01.0 sends link 1 to IRQ 11 (0x55 bits 7-4); its USB
    // function 00:01.2, pin A on link 1, has its own routing register (its
    // interrupt line register) set to 9, so its interrupts arrive on 9
    // while the kernel listens on 11.
    {"ChipsetRoutingDiffers",
     [](machine& board) { via_686_with_usb_routed_to(board, 9); },
     live,
     {{error, "lost-interrupt", "0000:00:01.2"},
      {warning, "chipset-routing-differs", "0000:00:01.2"}},
     {"the table sends 0000:00:01.2 pin A to link 0x01 (IRQ 11); the "
      "chipset's own USB routing register sends it to IRQ 9"}},
    // The USB function's interrupts do not take link 1, so its register
    // routing nowhere leaves it alone; only its own register is judged.
    {"LinkDisabledNotForOwnRouted",
     [](machine& board) {
       via_686_with_usb_routed_to(board, 11);
       router(board).config[0x55] = 0x00;
     },
     live,
     {{warning, "chipset-routing-differs", "0000:00:01.2"}},
     {"sends it to IRQ 11"},
     {"link-disabled"}},
    {"ChipsetRoutingAgrees",
     [](machine& board) { via_686_with_usb_routed_to(board, 11); },
     live,
     {}},
    // With the table alone, nothing is said of the devices.
    {"TableAlone",
     [](machine& board) {
       board.functions.clear();
       board.table.entries.push_back(
           entry_at(0, 5, 2, {0x60, 0x61, 0x62, 0x63}));
     },
     device_source::none,
     {}},
};

class FindingTest : public testing::TestWithParam<finding_case> {};

TEST_P(FindingTest, FindsExactlyWhatIsWrong) {
  const finding_case& c = GetParam();
  machine board = clean_machine();
  c.change(board);
  auto found = check(board, c.source);
  std::vector<expected_finding> summary;
  std::string messages;
  for (const finding& item : found) {
    summary.push_back(
        {item.level, finding_code_name(item.code), subject_words(item.about)});
    messages += item.message + "\n";
  }
  EXPECT_EQ(summary, c.expected) << messages;
  for (const std::string& words : c.says)
    EXPECT_NE(messages.find(words), std::string::npos) << words;
  for (const std::string& words : c.never_says)
    EXPECT_EQ(messages.find(words), std::string::npos) << words;
}

INSTANTIATE_TEST_SUITE_P(Findings, FindingTest,
                         testing::ValuesIn(finding_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(Findings, RoutingNoteWhereTheKernelIsKnown) {
  kernel_routing kernel{
      .acpi_tables = true, .acpi_routes = true, .irq_chips = {{9, "IO-APIC"}}};
  auto found = check(clean_machine(), live, &kernel);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].level, note);
  EXPECT_EQ(found[0].code, finding_code::routing);
  EXPECT_EQ(found[0].about.kind, subject_kind::kernel);
  EXPECT_EQ(found[0].message, describe_routing(kernel));
  // From a dump with a bug report's files, the note says what they say.
  EXPECT_EQ(check(clean_machine(), dump, &kernel).size(), 1U);
  EXPECT_TRUE(check(clean_machine(), dump).empty());
}

// Most severe first; in one severity, in the order the checks run.
TEST(Findings, MostSevereFirstThenInCheckOrder) {
  machine board = clean_machine();
  board.table.version_minor = 1;                   // warning, first check
  board.table.compatible_router = 0x122E8086;      // note
  board.table.exclusive_irqs = 0x0020;             // warning, later check
  board.table.checksum = checksum_state::invalid;  // error, first check
  board.functions.push_back(function_at({.bus = 0, .device = 9}, 1, 10));
  std::vector<std::string> codes;
  for (const finding& item : check(board, live))
    codes.push_back(finding_code_name(item.code));
  EXPECT_EQ(codes, (std::vector<std::string>{"checksum", "no-entry", "version",
                                             "exclusive-irq-not-allowed",
                                             "router-id"}));
}

// Each function on the line whose IRQ is not where the router sends it.
TEST(Findings, OneLostInterruptPerFunctionOnTheLine) {
  machine board = clean_machine();
  router(board).config[0x61] = 10;
  board.functions.push_back(
      function_at({.bus = 0, .device = 3, .function = 1}, 1, 10));
  board.functions.push_back(
      function_at({.bus = 0, .device = 3, .function = 2}, 1, 9));
  std::vector<std::string> where;
  for (const finding& item : check(board, live))
    if (item.code == finding_code::lost_interrupt)
      where.push_back(item.about.device);
  EXPECT_EQ(where, (std::vector<std::string>{"0000:00:03.0", "0000:00:03.2"}));
}

// The MP table's routing on the I/O APIC (acpi=off), live, whose log gave
// up on IRQ 10.
kernel_routing mp_kernel_with_storm_on_10() {
  kernel_routing kernel;
  kernel.live = true;
  kernel.cmdline = "acpi=off";
  kernel.irq_chips = {{0, "IO-APIC"}, {11, "IO-APIC"}};
  kernel.log = kernel_log{};
  kernel.log->nobody_cared = {10};
  settle_routing(kernel);
  return kernel;
}

struct storm_case {
  const char* name;
  std::uint8_t link_0x61_irq;  // where the router sends slot 1's pin
  bool unknown_function;       // a function at 00:09.0, in no entry
  std::vector<std::string> codes;
  std::string says;
};

const storm_case storm_cases[] = {
    {"DeliveryUnknown",
     11,
     true,
     {"unheard-irq"},
     "the kernel logged \"irq 10: nobody cared\" and disabled IRQ 10: "
     "interrupts arrive there that no driver hears; the functions whose "
     "interrupts may arrive there: 0000:00:09.0"},
    {"ExplainedByALostInterrupt", 10, false, {"lost-interrupt"}, ""},
    {"NoCandidate",
     11,
     false,
     {"unheard-irq"},
     "no function read here has a pin in use whose delivery is unknown"},
};

// The error findings of `found`.
std::vector<finding> errors_of(const std::vector<finding>& found) {
  std::vector<finding> errors;
  std::ranges::copy_if(found, std::back_inserter(errors),
                       [](const finding& item) { return item.level == error; });
  return errors;
}

class StormTest : public testing::TestWithParam<storm_case> {};

// "irq 10: nobody cared": an error about the kernel that names the
// functions whose delivery is unknown, unless a lost interrupt already
// explains the IRQ.
TEST_P(StormTest, UnheardIrqWhereNoLostInterruptExplainsIt) {
  const storm_case& c = GetParam();
  const kernel_routing kernel = mp_kernel_with_storm_on_10();
  machine board = clean_machine();
  router(board).config[0x61] = c.link_0x61_irq;
  if (c.unknown_function)
    board.functions.push_back(function_at({.bus = 0, .device = 9}, 1, 11));
  std::vector<std::string> codes;
  std::string messages;
  for (const finding& item : errors_of(check(board, live, &kernel))) {
    codes.push_back(finding_code_name(item.code));
    messages += item.message + "\n";
    EXPECT_EQ(item.about.kind, item.code == finding_code::unheard_irq
                                   ? subject_kind::kernel
                                   : subject_kind::function);
  }
  EXPECT_EQ(codes, c.codes);
  EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
}

INSTANTIATE_TEST_SUITE_P(Findings, StormTest, testing::ValuesIn(storm_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(Findings, SeverityNames) {
  EXPECT_STREQ(severity_name(error), "error");
  EXPECT_STREQ(severity_name(warning), "warning");
  EXPECT_STREQ(severity_name(note), "note");
}

// The name of the code numbered `number`: "?" past the last.
std::string code_name(int number) {
  return finding_code_name(static_cast<finding_code>(number));
}

// The codes are numbered from 0 without gaps, so the walk up to the first
// "?" passes over every one: the JSON's readers tell them apart by name.
TEST(Findings, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  int number = 0;
  for (; code_name(number) != "?"; ++number) {
    EXPECT_FALSE(code_name(number).empty()) << number;
    EXPECT_TRUE(names.insert(code_name(number)).second) << code_name(number);
  }
  // None before the last is left unnamed.
  EXPECT_GT(number, static_cast<int>(finding_code::acpi_gsi_out_of_range));
}

}  // namespace
