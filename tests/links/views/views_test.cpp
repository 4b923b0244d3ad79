// SPDX-License-Identifier: MIT
#include "views.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <utility>

#include "cell_types.h"
#include "machine.h"

namespace {

using texts = std::vector<std::string>;
using numbers = std::vector<std::uint64_t>;
using row = std::vector<cell>;
// An empty cell, for a field with nothing to show or nothing known. It is not equal to `texts{}`
// or `numbers{}`, which are lists that happen to have no elements; the expected rows below depend
// on the difference.
const cell none;

// A small PC: the router at 00:01.0 sends link 0x60 to IRQ 10, 0x61 and
// 0x63 to 11 and leaves 0x62 unrouted; a USB function of the router's
// device, a network card in slot 3 with a bad second function, a function
// using MSI in a slot the table lacks, and one behind the bridge in slot 5.
struct small_pc {
  routing_table table;
  std::vector<pci_function> functions;
  // Worked out from `table` and `functions`, as `lines` is from these routes in turn: a test that
  // changes the first two has to compute both again.
  std::vector<function_route> routes;
  std::vector<interrupt_line> lines;
};

// Builds the machine most tests here share. The table and the functions must be complete before
// the last two steps, which derive the routes and the lines from them. Changing a device, a link
// or the order of the functions changes the rows and parent indices expected below.
small_pc make_small_pc() {
  small_pc board;
  // Device and function packed in one byte, the device in the upper five bits: 0x08 is device 1,
  // function 0. That is where the PIIX3 stands in the list below, so its registers supply the
  // routed IRQs.
  board.table.router_devfn = 0x08;
  // Slot 0 is shown as "embedded". Slot 3 starts two links further on, so each link is shared by
  // pins of different devices: 0x60 has 00:01 A, 00:03 C and 00:05 A. The zeros leave pins B to D
  // of slot 5 on no line.
  board.table.entries = {entry_at(0, 1, 0, {0x60, 0x61, 0x62, 0x63}),
                         entry_at(0, 3, 3, {0x62, 0x63, 0x60, 0x61}),
                         entry_at(0, 5, 5, {0x60, 0, 0, 0})};
  // Pin 4 is D, which the entry of device 1 wires to link 0x63; the kernel's IRQ 11 agrees with
  // the router's register for that link.
  pci_function usb = function_at({.bus = 0, .device = 1, .function = 2}, 4, 11);
  usb.device_id = 0x7020;
  // Pin A of device 3 is on link 0x62, the one the router leaves unrouted. The kernel still gives
  // IRQ 10, so that line has a kernel IRQ but no routed one.
  pci_function nic = function_at({.bus = 0, .device = 3}, 1, 10);
  nic.name = "Intel Corporation 82540EM Gigabit Ethernet Controller";
  // Interrupt pins run from 1 to 4 for A to D, so 7 names none of them and the verdict is
  // "bad-pin". With no IRQ and unknown use of MSI, both of those cells stay empty.
  pci_function bad = function_at({.bus = 0, .device = 3, .function = 1}, 7,
                                 std::nullopt, msi_use::unknown);
  // The order matters to two tests: the functions view sorts by address, while the tree keeps this
  // order for functions on no line, 00:04.0 before 00:03.1.
  board.functions = {
      function_at({.bus = 0, .device = 0}, 0),  // the host bridge: no pin
      piix_router_at({.bus = 0, .device = 1}, {10, 11, 0x80, 11}),
      usb,
      nic,
      // Given out of address order: the view puts it after 00:03.1.
      function_at({.bus = 0, .device = 4}, 1, 11, msi_use::yes),
      bad,
      bridge_at({.bus = 0, .device = 5}, 1, 1),
      function_at({.bus = 1, .device = 0}, 1, 10),
  };
  // The function at 01:00.0 has no entry for its own bus, so its pin is followed through the
  // bridge at 00:05.0. Device 0 behind a bridge keeps its pin, so A arrives as pin A of slot 5, on
  // link 0x60.
  board.routes = route_functions(board.table, board.functions);
  // The routes tell which functions are on each line, and the router found in the table's devfn
  // tells the IRQ each link is sent to.
  board.lines = collect_lines(board.table, board.routes,
                              find_table_router(board.table, board.functions));
  return board;
}

// The two parts of a column that scripts rely on. Comparing whole lists of these checks the
// columns' order as well as their names and types.
struct column_kind {
  std::string name;
  column_type type;
  bool operator==(const column_kind&) const = default;
};

// Besides collecting the kinds, this checks that each column has a description. The check is an
// EXPECT because an ASSERT returns without a value, which does not compile in a function that
// returns one.
std::vector<column_kind> kinds(std::span<const column> columns) {
  std::vector<column_kind> found;
  for (const column& c : columns) {
    found.push_back({c.name, c.type});
    EXPECT_STRNE(c.description, "") << c.name;
  }
  return found;
}

// The columns' names and JSON types are the manual page's.
TEST(Views, ColumnsAndTheirTypes) {
  using enum column_type;
  // Inside this test `numbers` and `texts` are enumerators of column_type: the using-declaration
  // above hides the aliases of the same names at the top of the namespace.
  EXPECT_EQ(kinds(lines_columns()),
            (std::vector<column_kind>{{"LINK", link},
                                      {"ALLOWED", numbers},
                                      {"PINS", texts},
                                      {"DEVICES", addresses},
                                      {"KERNEL_IRQS", numbers},
                                      {"ROUTED", number}}));
  EXPECT_EQ(kinds(devices_columns()),
            (std::vector<column_kind>{{"DEVICE", address},
                                      {"ID", text},
                                      {"NAME", text},
                                      {"PIN", text},
                                      {"ENTRY", text},
                                      {"SLOT", number},
                                      {"VIA", addresses},
                                      {"LINK", link},
                                      {"ALLOWED", numbers},
                                      {"IRQ", number},
                                      {"MSI", boolean},
                                      {"ROUTE", text},
                                      {"DELIVERY", text},
                                      {"VERDICT", text}}));
  // DEVICE is plain text here but an address in the functions view. Both are strings in JSON, so
  // OneTypeForEachName accepts the pair.
  EXPECT_EQ(kinds(findings_columns()),
            (std::vector<column_kind>{{"SEVERITY", text},
                                      {"CODE", text},
                                      {"WHERE", text},
                                      {"ABOUT", text},
                                      {"DEVICE", text},
                                      {"ENTRY", text},
                                      {"SLOT", number},
                                      {"LINK", link},
                                      {"PIN", text},
                                      {"OBJECT", text},
                                      {"MESSAGE", text}}));
  // LINE is text because one column holds links, pins and function addresses, depending on the
  // row's depth in the tree.
  EXPECT_EQ(kinds(tree_columns()),
            (std::vector<column_kind>{{"LINE", text},
                                      {"ALLOWED", numbers},
                                      {"ROUTED", number},
                                      {"IRQ", number},
                                      {"VERDICT", text},
                                      {"NAME", text},
                                      {"ID", text},
                                      {"MSI", boolean}}));
}

// A column named by its view's enum, and the JSON key it must have.
struct enumerated_column {
  // An index into the view's columns, and so into each of its rows.
  std::size_t position;
  std::string key;
};

// A template because each view has an enum of its own; the position turns them into one type that
// a single loop can check.
template <typename Column>
enumerated_column named(Column which, std::string key) {
  return {column_position(which), std::move(key)};
}

// Each view's column enum indexes its columns: the enumerator names the
// column at its position, so that a row filled by name fills the column
// of that name.
TEST(Views, EachColumnEnumeratorNamesItsColumn) {
  using L = lines_column;
  const std::vector<enumerated_column> lines = {
      named(L::link, "link"),
      named(L::allowed, "allowed"),
      named(L::pins, "pins"),
      named(L::devices, "devices"),
      named(L::kernel_irqs, "kernel_irqs"),
      named(L::routed, "routed")};
  using F = functions_column;
  const std::vector<enumerated_column> functions = {
      named(F::device, "device"),     named(F::id, "id"),
      named(F::name, "name"),         named(F::pin, "pin"),
      named(F::entry, "entry"),       named(F::slot, "slot"),
      named(F::via, "via"),           named(F::link, "link"),
      named(F::allowed, "allowed"),   named(F::irq, "irq"),
      named(F::msi, "msi"),           named(F::route, "route"),
      named(F::delivery, "delivery"), named(F::verdict, "verdict")};
  using R = findings_column;
  const std::vector<enumerated_column> findings = {
      named(R::severity, "severity"), named(R::code, "code"),
      named(R::where, "where"),       named(R::about, "about"),
      named(R::device, "device"),     named(R::entry, "entry"),
      named(R::slot, "slot"),         named(R::link, "link"),
      named(R::pin, "pin"),           named(R::object, "object"),
      named(R::message, "message")};
  using A = acpi_column;
  const std::vector<enumerated_column> acpi = {
      named(A::device, "device"),
      named(A::pin, "pin"),
      named(A::entry, "entry"),
      named(A::link, "link"),
      named(A::allowed, "allowed"),
      named(A::pic, "pic"),
      named(A::pic_irqs, "pic_irqs"),
      named(A::apic, "apic"),
      named(A::apic_irqs, "apic_irqs"),
      named(A::devices, "devices"),
      named(A::agree, "agree"),
      named(A::pic_signal, "pic_signal"),
      named(A::apic_signal, "apic_signal")};
  using T = tree_column;
  const std::vector<enumerated_column> tree = {
      named(T::line, "line"),       named(T::allowed, "allowed"),
      named(T::routed, "routed"),   named(T::irq, "irq"),
      named(T::verdict, "verdict"), named(T::name, "name"),
      named(T::id, "id"),           named(T::msi, "msi")};
  // `enumerated` is a reference to one of the vectors above, which therefore have to outlive the
  // loop.
  const struct {
    const char* view;
    std::span<const column> columns;
    const std::vector<enumerated_column>& enumerated;
  } cases[] = {
      {"lines", lines_columns(), lines},
      {"functions", devices_columns(), functions},
      {"findings", findings_columns(), findings},
      {"acpi", acpi_columns(), acpi},
      {"tree", tree_columns(), tree},
  };
  for (const auto& c : cases) {
    // Catches a column added to a view without being listed above, which the loop over the listed
    // ones would not notice.
    EXPECT_EQ(c.columns.size(), c.enumerated.size()) << c.view;
    for (const enumerated_column& each : c.enumerated) {
      // Ends the test before the index is used, since a span does not check its bounds.
      ASSERT_LT(each.position, c.columns.size()) << c.view;
      EXPECT_EQ(json_key(c.columns[each.position]), each.key)
          << each.key << " in the " << c.view << " view";
    }
  }
}

// The JSON type a column's values take: an address is a string there as
// any text is, a list of addresses an array of strings.
std::string json_type(column_type type) {
  // There is no default case, so a compiler that warns of unhandled enumerators points here when
  // column_type gains one. The return after the switch serves values outside the enumerators.
  switch (type) {
    case column_type::text:
    case column_type::address:
      return "string";
    case column_type::number:
    case column_type::link:
      return "number";
    case column_type::boolean:
      return "boolean";
    case column_type::numbers:
      return "array of numbers";
    case column_type::texts:
    case column_type::addresses:
      return "array of strings";
  }
  return "unknown";
}

// A column of one name has one type in every view, so that a script reads
// a JSON key the same way wherever it finds it.
TEST(Views, OneTypeForEachName) {
  // Maps a column's name to its JSON type and the view where it was first met, which the failure
  // message names.
  std::map<std::string, std::pair<std::string, std::string>> first_seen;
  const std::pair<const char*, std::span<const column>> views[] = {
      {"lines", lines_columns()},       {"devices", devices_columns()},
      {"findings", findings_columns()}, {"acpi", acpi_columns()},
      {"tree", tree_columns()},
  };
  for (const auto& [view_name, columns] : views)
    for (const column& each : columns) {
      // try_emplace leaves an existing entry alone, so later views are compared with the first
      // one. ENTRY, for instance, is stored from the functions view and then compared in the
      // findings and ACPI views.
      const auto [seen, first] =
          first_seen.try_emplace(each.name, json_type(each.type), view_name);
      EXPECT_TRUE(first || seen->second.first == json_type(each.type))
          << each.name << " in " << view_name << " is typed otherwise in "
          << seen->second.second;
    }
}

// One row for each link value, in ascending order, with the pins of all entries gathered under it.
// A pin with link 0 adds no row.
TEST(Views, LinesOfASmallPc) {
  small_pc board = make_small_pc();
  view shown = lines_view(board.table, board.functions, board.lines);
  EXPECT_STREQ(shown.name, "links");
  // The bits set in the bitmap 0x0E00: 0x0200 is bit 9, 0x0400 bit 10 and 0x0800 bit 11.
  numbers allowed = {9, 10, 11};
  // Link 0x61 has an empty list of kernel IRQs, as the functions are known and none is on it. Link
  // 0x62 has the card's kernel IRQ 10 but an empty ROUTED cell, as its register holds 0x80.
  std::vector<row> expected = {
      {std::uint64_t{0x60}, allowed,
       texts{"00:01 A embedded", "00:03 C slot 3", "00:05 A slot 5"},
       texts{"0000:01:00.0"}, numbers{10}, std::uint64_t{10}},
      {std::uint64_t{0x61}, allowed,
       texts{"00:01 B embedded", "00:03 D slot 3"}, texts{}, numbers{},
       std::uint64_t{11}},
      {std::uint64_t{0x62}, allowed,
       texts{"00:01 C embedded", "00:03 A slot 3"}, texts{"0000:00:03.0"},
       numbers{10}, none},
      {std::uint64_t{0x63}, allowed,
       texts{"00:01 D embedded", "00:03 B slot 3"}, texts{"0000:00:01.2"},
       numbers{11}, std::uint64_t{11}},
  };
  EXPECT_EQ(shown.rows, expected);
  EXPECT_TRUE(view_is_well_typed(shown));
}

// Eight functions give five rows: the host bridge, the router and the PCI bridge have no interrupt
// pin and are left out.
TEST(Views, FunctionsOfASmallPcInAddressOrder) {
  small_pc board = make_small_pc();
  view shown =
      devices_view(board.table, board.functions, board.routes, {}, nullptr);
  EXPECT_STREQ(shown.name, "devices");
  numbers allowed = {9, 10, 11};
  // The two functions without a link differ in their verdict: 00:03.1 has a pin that does not
  // exist, and 00:04.0 a good pin but no entry in the table. VIA is an empty list on bus 0 and
  // names the bridge for 01:00.0.
  std::vector<row> expected = {
      {"0000:00:01.2", "8086:7020", none, "D", "00:01", std::uint64_t{0},
       texts{}, std::uint64_t{0x63}, allowed, std::uint64_t{11}, false,
       "unknown", "unknown", "in-bitmap"},
      {"0000:00:03.0", "8086:100e",
       "Intel Corporation 82540EM Gigabit Ethernet Controller", "A", "00:03",
       std::uint64_t{3}, texts{}, std::uint64_t{0x62}, allowed,
       std::uint64_t{10}, false, "unknown", "unknown", "in-bitmap"},
      {"0000:00:03.1", "8086:100e", none, none, none, none, texts{}, none, none,
       none, none, "unknown", "unknown", "bad-pin"},
      {"0000:00:04.0", "8086:100e", none, "A", none, none, texts{}, none, none,
       std::uint64_t{11}, true, "unknown", "unknown", "no-entry"},
      {"0000:01:00.0", "8086:100e", none, "A", "00:05", std::uint64_t{5},
       texts{"0000:00:05.0"}, std::uint64_t{0x60}, allowed, std::uint64_t{10},
       false, "unknown", "unknown", "in-bitmap"},
  };
  EXPECT_EQ(shown.rows, expected);
  EXPECT_TRUE(view_is_well_typed(shown));
}

// The tree: each line, its pins under it, and under each pin the
// functions reaching it (behind the bridge too); the functions on no
// line at the top after the lines, in the order given.  Addresses as
// lspci writes them, without the domain 0.
// A row of the tree as the test reads it: its label, parent, IRQ and
// verdict.
struct tree_row {
  cell label;
  // The index of the row this one hangs from, or nullopt for a row at the top.
  std::optional<std::size_t> parent;
  cell irq;
  cell verdict;
  bool operator==(const tree_row&) const = default;
};

// The cell of a tree's row in the column `which`.
const cell& tree_cell(const view& tree, std::size_t index, tree_column which) {
  // Both lookups use at(), so a row or column that is missing throws and fails the test instead of
  // reading past the end.
  return tree.rows.at(index).at(column_position(which));
}

// `parents` runs parallel to `rows`: element i belongs to row i.
std::vector<tree_row> tree_rows_of(const view& tree) {
  std::vector<tree_row> rows;
  for (std::size_t i = 0; i < tree.rows.size(); ++i)
    rows.push_back({tree_cell(tree, i, tree_column::line), tree.parents.at(i),
                    tree_cell(tree, i, tree_column::irq),
                    tree_cell(tree, i, tree_column::verdict)});
  return rows;
}

TEST(Views, TreeOfASmallPc) {
  small_pc board = make_small_pc();
  view shown =
      tree_view(board.table, board.functions, board.routes, board.lines);
  EXPECT_STREQ(shown.name, "tree");
  const std::optional<std::size_t> top;
  // Parents are counted from 0 in this list: 01:00.0 names row 3, "00:05 A slot 5", which names
  // row 0, link 0x60. A row inserted here shifts the parent numbers of the rows after it.
  const std::vector<tree_row> expected = {
      {"0x60", top, none, none},
      {"00:01 A embedded", 0, none, none},
      {"00:03 C slot 3", 0, none, none},
      {"00:05 A slot 5", 0, none, none},
      {"01:00.0", 3, std::uint64_t{10}, "in-bitmap"},
      {"0x61", top, none, none},
      {"00:01 B embedded", 5, none, none},
      {"00:03 D slot 3", 5, none, none},
      {"0x62", top, none, none},
      {"00:01 C embedded", 8, none, none},
      {"00:03 A slot 3", 8, none, none},
      {"00:03.0", 10, std::uint64_t{10}, "in-bitmap"},
      {"0x63", top, none, none},
      {"00:01 D embedded", 12, none, none},
      {"00:01.2", 13, std::uint64_t{11}, "in-bitmap"},
      {"00:03 B slot 3", 12, none, none},
      {"00:04.0", top, std::uint64_t{11}, "no-entry"},
      {"00:03.1", top, none, "bad-pin"},
  };
  // Has to come before the comparison, which reads a parent for each row.
  ASSERT_EQ(shown.parents.size(), shown.rows.size());
  EXPECT_EQ(tree_rows_of(shown), expected);
  EXPECT_TRUE(view_is_well_typed(shown));
}

// A line's routed IRQ and its bitmaps' union; a pin's own bitmap.
TEST(Views, TreeLinesAndPinsCarryTheirIrqs) {
  small_pc board = make_small_pc();
  view shown =
      tree_view(board.table, board.functions, board.routes, board.lines);
  // Row 8, link 0x62, is the last one read below.
  ASSERT_GT(shown.rows.size(), 8U);
  EXPECT_EQ(tree_cell(shown, 0, tree_column::allowed),
            (cell{numbers{9, 10, 11}}));
  // IRQ 10 is what the router's first link register holds; row 8 stays empty because its register
  // holds 0x80.
  EXPECT_EQ(tree_cell(shown, 0, tree_column::routed), cell{std::uint64_t{10}});
  EXPECT_EQ(tree_cell(shown, 8, tree_column::routed), none);
  EXPECT_EQ(tree_cell(shown, 1, tree_column::allowed),
            (cell{numbers{9, 10, 11}}));
  EXPECT_FALSE(shown.other_domains);
}

// A function in a domain other than 0: every address keeps its domain.
TEST(Views, OtherDomainsKeepTheirDomain) {
  routing_table table;
  // Link 0 on pins B to D keeps the tree to one line with one pin.
  table.entries = {entry_at(0, 3, 3, {0x60, 0, 0, 0})};
  std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 3}, 1, 10),
      function_at({.domain = 1, .bus = 0, .device = 4}, 1, 11)};
  auto routes = route_functions(table, functions);
  auto lines =
      collect_lines(table, routes, find_table_router(table, functions));
  view tree = tree_view(table, functions, routes, lines);
  // The rows are the link, its pin A, the function under that pin and, at the top, the function of
  // domain 1, which is on no line. The two functions are thus rows 2 and 3.
  ASSERT_EQ(tree.rows.size(), 4U);
  // This function is in domain 0 itself, yet it is written in full: one function elsewhere changes
  // the form for the whole view.
  EXPECT_EQ(tree_cell(tree, 2, tree_column::line), cell{"0000:00:03.0"});
  EXPECT_EQ(tree_cell(tree, 3, tree_column::line), cell{"0001:00:04.0"});
  EXPECT_TRUE(tree.other_domains);
  EXPECT_TRUE(
      devices_view(table, functions, routes, {}, nullptr).other_domains);
  // The flag comes from the functions given; with none, it stays false.
  EXPECT_FALSE(devices_view(table, {}, {}, {}, nullptr).other_domains);
}

// An entry's pin with link 0 is on no line: no link and no IRQs to show.
TEST(Views, NotConnectedFunctionHasEntryButNoLink) {
  routing_table table;
  // The function below uses pin A, whose link is 0; 0x60 is on pin B, which no function here uses.
  table.entries = {entry_at(0, 3, 0, {0, 0x60, 0, 0})};
  std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 3}, 1, 10)};
  auto routes = route_functions(table, functions);
  view shown = devices_view(table, functions, routes, {}, nullptr);
  ASSERT_EQ(shown.rows.size(), 1U);
  // ALLOWED is empty although entry_at gave the pin a bitmap, because a pin without a link has no
  // line to allow IRQs on. SLOT shows 0, a known value, and the kernel's IRQ 10 is kept. The
  // verdict is "not-connected", not "no-entry", since the entry exists.
  EXPECT_EQ(shown.rows[0],
            (row{"0000:00:03.0", "8086:100e", none, "A", "00:03",
                 std::uint64_t{0}, texts{}, none, none, std::uint64_t{10},
                 false, "unknown", "unknown", "not-connected"}));
}

// --no-devices: the lines of the table alone, no function on any, and
// nothing known of the kernel's IRQs or the router.
TEST(Views, TableAlone) {
  small_pc board = make_small_pc();
  // No routes and a default-made router stand for a run that has seen no devices; the lines then
  // come from the entries' pins alone.
  auto lines = collect_lines(board.table, {}, table_router{});
  view shown = lines_view(board.table, {}, lines);
  ASSERT_EQ(shown.rows.size(), 4U);
  // KERNEL_IRQS is an empty cell here, not the empty list that LinesOfASmallPc expects for the
  // same link: without functions nothing is known, which is not the same as knowing of none.
  // ROUTED is empty too, though the board's register for this link holds 11.
  EXPECT_EQ(shown.rows[1], (row{std::uint64_t{0x61}, numbers{9, 10, 11},
                                texts{"00:01 B embedded", "00:03 D slot 3"},
                                texts{}, none, none}));
  EXPECT_TRUE(devices_view(board.table, {}, {}, {}, nullptr).rows.empty());
}

// Each finding's subject in words (WHERE), then typed as the views type
// it: ABOUT, DEVICE, ENTRY, SLOT, LINK, PIN, OBJECT.
TEST(Views, Findings) {
  const table_entry entry = entry_at(0, 3, 3, {0x60, 0x61, 0x62, 0x63});
  // One finding for each kind of subject, so that each about_ call is seen to fill its own typed
  // columns. The severities are mixed on purpose of order: the rows come out as listed here, not
  // sorted by severity.
  std::vector<finding> findings = {
      {severity::error, finding_code::no_entry,
       about_function({.bus = 0, .device = 4}), "no entry"},
      {severity::note, finding_code::routing, about_kernel(),
       "ACPI routes PCI interrupts"},
      {severity::warning, finding_code::irqs_differ, about_link(0x61), "m"},
      {severity::note, finding_code::empty_entry, about_entry(entry), "m"},
      {severity::warning, finding_code::duplicate_slot, about_slot(3), "m"},
      {severity::warning, finding_code::acpi_differs, about_pin("00:01", 'A'),
       "m"},
      {severity::warning, finding_code::acpi_unreadable,
       about_acpi_object("\\_SB.LNKA._PRS"), "m"},
      {severity::error, finding_code::checksum, about_table(), "m"},
  };
  view shown = findings_view(findings);
  EXPECT_STREQ(shown.name, "findings");
  using number = std::uint64_t;
  // A subject fills at most one typed column, except a pin, which fills DEVICE with "00:01" and
  // PIN with "A". The kernel and the table fill none, so WHERE and ABOUT alone tell them apart.
  EXPECT_EQ(shown.rows,
            (std::vector<row>{
                {"error", "no-entry", "0000:00:04.0", "function",
                 "0000:00:04.0", none, none, none, none, none, "no entry"},
                {"note", "routing", "kernel", "kernel", none, none, none, none,
                 none, none, "ACPI routes PCI interrupts"},
                {"warning", "irqs-differ", "link 0x61", "link", none, none,
                 none, number{0x61}, none, none, "m"},
                {"note", "empty-entry", "entry 00:03", "entry", none, "00:03",
                 none, none, none, none, "m"},
                {"warning", "duplicate-slot", "slot 3", "slot", none, none,
                 number{3}, none, none, none, "m"},
                {"warning", "acpi-differs", "00:01 A", "pin", "00:01", none,
                 none, none, "A", none, "m"},
                {"warning", "acpi-unreadable", "\\_SB.LNKA._PRS", "acpi-object",
                 none, none, none, none, none, "\\_SB.LNKA._PRS", "m"},
                {"error", "checksum", "table", "table", none, none, none, none,
                 none, none, "m"},
            }));
}

// The title is the heading for readers and differs from the view's name: the lines view is named
// "links". It is set even when there are no rows.
TEST(Views, TitlesNameEachView) {
  small_pc board = make_small_pc();
  EXPECT_STREQ(lines_view(board.table, {}, {}).title, "Interrupt lines");
  EXPECT_STREQ(devices_view(board.table, {}, {}, {}, nullptr).title,
               "Functions");
  EXPECT_STREQ(findings_view({}).title, "Findings");
}

}  // namespace
