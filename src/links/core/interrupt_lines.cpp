// SPDX-License-Identifier: MIT
#include "interrupt_lines.h"

#include <algorithm>

namespace {

// The reference points into `lines`, so a later call that appends can leave it dangling; finish
// with one line before asking for the next. New links go at the end, which gives the order of
// first appearance.
interrupt_line& line_of(std::vector<interrupt_line>& lines, std::uint8_t link) {
  auto found = std::ranges::find(lines, link, &interrupt_line::link);
  if (found != lines.end()) return *found;
  interrupt_line& added = lines.emplace_back();
  added.link = link;
  return added;
}

// Adds every connected pin of the table to its line.
std::vector<interrupt_line> lines_of_table(const routing_table& table) {
  std::vector<interrupt_line> lines;
  for (std::size_t entry = 0; entry < table.entries.size(); ++entry) {
    for (std::size_t pin = 0; pin < table.entries[entry].pins.size(); ++pin) {
      const table_pin& fields = table.entries[entry].pins.at(pin);
      if (fields.link == 0) continue;
      interrupt_line& line = line_of(lines, fields.link);
      // Comparing with the first pin is enough, since pins that all equal it equal each other.
      // Bitmaps 0x0800 and 0x0c00 on one link set the flag and make `irqs` 0x0c00.
      if (!line.pins.empty())
        line.bitmaps_differ |= fields.bitmap != pin_bitmap(table, line.pins[0]);
      line.irqs |= fields.bitmap;
      line.pins.push_back({entry, static_cast<char>('A' + pin)});
    }
  }
  return lines;
}

void add_function(interrupt_line& line, const function_route& route) {
  // Listed even where line_irq gives none, as for an msi function.
  line.functions.push_back(route.function);
  auto irq = line_irq(route);
  if (!irq) return;
  // Keeps the list ascending and distinct: with 5 and 11 held, 10 goes between them and another 11
  // is dropped.
  auto place = std::ranges::lower_bound(line.kernel_irqs, *irq);
  if (place == line.kernel_irqs.end() || *place != *irq)
    line.kernel_irqs.insert(place, *irq);
}

}  // namespace

std::uint16_t pin_bitmap(const routing_table& table, const entry_pin& pin) {
  // 'A' to 'D' become 0 to 3.
  auto pin_index = static_cast<std::size_t>(pin.pin - 'A');
  return table.entries.at(pin.entry).pins.at(pin_index).bitmap;
}

std::vector<interrupt_line> collect_lines(
    const routing_table& table, std::span<const function_route> routes,
    const table_router& router) {
  std::vector<interrupt_line> lines = lines_of_table(table);
  for (const function_route& route : routes) {
    if (!route.entry || route.link == 0) continue;
    auto line = std::ranges::find(lines, route.link, &interrupt_line::link);
    if (line != lines.end()) add_function(*line, route);
  }
  for (interrupt_line& line : lines)
    line.routed = read_router_register(router, line.link);
  return lines;
}
