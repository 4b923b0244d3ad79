// SPDX-License-Identifier: MIT
// The functions view: a row for each function, in address order, with
// its way to the table, its route in use and what became of its pin.
#include <algorithm>
#include <numeric>
#include <utility>

#include "text_format.h"
#include "view_cells.h"
#include "views.h"

namespace {

// Builds one row per route, sorted by the address of the route's function. devices_view gets the
// order from in_address_order, then function_row joins what three parallel or linked inputs say:
// the function found through route.function, the route itself, and the route_use at the same index
// as the route. fill_way_to_the_table adds the part that depends on the routing table. A function
// without a route gets no row, since rows come from routes and not from functions.
constexpr auto functions_table = in_enum_order<functions_column>({{
    {functions_column::device,
     {"DEVICE", "function address: [domain:]bus:device.function",
      column_type::address, true, column_fit::whole}},
    {functions_column::id,
     {"ID", "vendor and device ID", column_type::text, false,
      column_fit::whole}},
    {functions_column::name,
     {"NAME", "vendor and device name from pci.ids", column_type::text, true,
      column_fit::truncate}},
    {functions_column::pin,
     {"PIN", "interrupt pin, A-D", column_type::text, true, column_fit::whole}},
    {functions_column::entry,
     {"ENTRY", "bus:device of the table entry that routes it",
      column_type::text, false, column_fit::whole}},
    {functions_column::slot,
     {"SLOT", "slot number of that entry, 0 for one built into the board",
      column_type::number, false, column_fit::whole}},
    {functions_column::via,
     {"VIA", "bridges passed on the way to the entry, nearest first",
      column_type::addresses, false, column_fit::wrap}},
    {functions_column::link,
     {"LINK", "link value of its pin at the entry", column_type::link, true,
      column_fit::whole}},
    {functions_column::allowed,
     {"ALLOWED", "IRQs the bitmap of its pin at the entry allows",
      column_type::numbers, false, column_fit::whole}},
    {functions_column::irq,
     {"IRQ", "IRQ the kernel listens on; from a dump alone, its line register",
      column_type::number, true, column_fit::whole}},
    {functions_column::msi,
     {"MSI", "whether it uses MSI or MSI-X", column_type::boolean, false,
      column_fit::whole}},
    {functions_column::route,
     {"ROUTE",
      "route in use: msi, acpi-apic/pic, mp-apic, table, none, unknown",
      column_type::text, true, column_fit::whole}},
    {functions_column::delivery,
     {"DELIVERY", "IRQ or I/O APIC input its interrupts arrive on, or -",
      column_type::text, true, column_fit::whole}},
    {functions_column::verdict,
     {"VERDICT", "what became of its pin", column_type::text, true,
      column_fit::whole}},
}});

// Keeps the order of route.via; a route that passes no bridge gives an empty list, not a cell with
// nothing in it.
std::vector<std::string> bridge_addresses(const function_route& route) {
  std::vector<std::string> via;
  for (const pci_address& bridge : route.via)
    via.push_back(format_address(bridge));
  return via;
}

// The cells of the function's way to the table: its pin, the entry and
// its slot, the bridges passed, the link and its bitmap.
void fill_way_to_the_table(view_row<functions_column>& row,
                           const routing_table& table,
                           const function_route& route) {
  if (route.pin) row[functions_column::pin] = std::string(1, *route.pin);
  // Both ENTRY and SLOT need an entry, so they are filled or left out together. The index must
  // belong to this table, as at() throws std::out_of_range otherwise. A slot of 0 is still
  // written, because it is a real value here.
  if (route.entry) {
    const table_entry& used = table.entries.at(*route.entry);
    row[functions_column::entry] = bus_device(used.bus, used.device);
    row[functions_column::slot] = std::uint64_t{used.slot};
  }
  row[functions_column::via] = bridge_addresses(route);
  // Unlike the slot, a link of 0 means there is none, so neither it nor its bitmap is shown.
  if (route.link != 0) {
    row[functions_column::link] = std::uint64_t{route.link};
    row[functions_column::allowed] = bitmap_irqs(route.bitmap);
  }
}

// use must be the one that belongs to route: ROUTE and DELIVERY come from it, while VERDICT and
// the way to the table come from route, and nothing here checks that the two match.
std::vector<cell> function_row(const routing_table& table,
                               const pci_function& function,
                               const function_route& route,
                               const route_use& use) {
  view_row<functions_column> row;
  row[functions_column::device] = format_address(function.address);
  row[functions_column::id] = id_text(function);
  row[functions_column::name] = text_or_nothing(function.name);
  fill_way_to_the_table(row, table, route);
  row[functions_column::irq] = optional_number(route.irq);
  row[functions_column::msi] = msi_cell(function.msi);
  row[functions_column::route] = route_name(use);
  row[functions_column::delivery] = delivery_name(use.arrives);
  row[functions_column::verdict] = std::string(verdict_name(route.result));
  return std::move(row).take();
}

// The indices of `routes` in the order of their functions' addresses.
std::vector<std::size_t> in_address_order(
    std::span<const pci_function> functions,
    std::span<const function_route> routes) {
  // Indices are sorted instead of the routes, so that each position still finds its partner in the
  // caller's uses. With routes to 00:1f.0, 00:02.0 and 00:03.0 the order starts as 0, 1, 2 and
  // ends as 1, 2, 0.
  std::vector<std::size_t> order(routes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The sort key is looked up through the route, so every route.function must be a valid index
  // into functions; this is not checked. Routes with equal addresses keep their given order.
  std::ranges::stable_sort(order, {}, [&](std::size_t index) {
    return functions[routes[index].function].address;
  });
  return order;
}

}  // namespace

std::span<const column> devices_columns() { return functions_table; }

// uses runs parallel to routes and may be shorter or empty: a route past its end is shown with a
// default route_use. kernel may be null, and the view then carries no routing note.
view devices_view(const routing_table& table,
                  std::span<const pci_function> functions,
                  std::span<const function_route> routes,
                  std::span<const route_use> uses,
                  const kernel_routing* kernel) {
  view shown{"devices", "Functions", functions_table, {}};
  // index is a position in routes, not in functions, which is why the function is reached through
  // routes[index].function while uses takes index directly.
  for (std::size_t index : in_address_order(functions, routes))
    shown.rows.push_back(
        function_row(table, functions[routes[index].function], routes[index],
                     index < uses.size() ? uses[index] : route_use{}));
  if (kernel != nullptr)
    shown.note = view_note{"routing", describe_routing(*kernel)};
  // Looks at every function given, including those that have no route and so no row.
  shown.other_domains = other_domains(functions);
  return shown;
}
