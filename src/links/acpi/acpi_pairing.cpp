// SPDX-License-Identifier: MIT
#include "acpi_pairing.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

using link_pair = std::pair<std::uint8_t, std::string>;  // table, ACPI

// How many pins each pair of table link and ACPI line has, in the order
// the pairs are first seen.
struct pair_counts {
  std::map<link_pair, unsigned> pins;
  std::vector<link_pair> order;
};

pair_counts count_pairs(std::span<const acpi_row> rows, acpi_model model) {
  pair_counts counts;
  for (const acpi_row& row : rows) {
    const acpi_side& side = side_in(row, model);
    if (row.link == 0 || !routes(side)) continue;
    link_pair key{row.link, pairing_key(side)};
    if (counts.pins[key]++ == 0) counts.order.push_back(std::move(key));
  }
  return counts;
}

// Records `partner` as the pair of `one` where it has more pins than the
// pair kept so far.
template <typename One, typename Other>
void keep_if_more(std::map<One, Other>& pairs, std::map<One, unsigned>& best,
                  const One& one, const Other& partner, unsigned pins) {
  if (pins <= best[one]) return;
  best[one] = pins;
  pairs[one] = partner;
}

}  // namespace

bool routes(const acpi_side& side) {
  return side.what == acpi_side::kind::link ||
         (side.what == acpi_side::kind::gsi && gsi_in_range(side.index));
}

std::string pairing_key(const acpi_side& side) {
  if (side.what == acpi_side::kind::gsi)
    return "GSI " + std::to_string(side.index);
  return side.link;
}

link_pairing pair_links(std::span<const acpi_row> rows, acpi_model model) {
  const pair_counts counts = count_pairs(rows, model);
  link_pairing pairs;
  std::map<std::uint8_t, unsigned> best_acpi;
  std::map<std::string, unsigned> best_table;
  for (const link_pair& key : counts.order) {
    const unsigned pins = counts.pins.at(key);
    keep_if_more(pairs.acpi_of, best_acpi, key.first, key.second, pins);
    keep_if_more(pairs.table_of, best_table, key.second, key.first, pins);
  }
  return pairs;
}

std::optional<agreement> judge(const acpi_row& row, const acpi_side& side,
                               const link_pairing& pairs) {
  switch (side.what) {
    case acpi_side::kind::unreadable:
      return std::nullopt;
    case acpi_side::kind::varies:
      return agreement::depends_on_hardware;
    case acpi_side::kind::none:
      return row.link != 0 ? std::optional(agreement::table_only)
                           : std::nullopt;
    default:
      break;
  }
  if (!routes(side)) return std::nullopt;  // a GSI no I/O APIC has
  if (row.link == 0) return agreement::acpi_only;
  const std::string key = pairing_key(side);
  const bool same =
      pairs.acpi_of.at(row.link) == key && pairs.table_of.at(key) == row.link;
  return same ? agreement::same_line : agreement::differs;
}

std::optional<agreement> worst(std::optional<agreement> first,
                               std::optional<agreement> second) {
  if (!first) return second;
  if (!second) return first;
  constexpr std::array<agreement, 5> order = {
      agreement::depends_on_hardware, agreement::differs, agreement::acpi_only,
      agreement::table_only, agreement::same_line};
  for (agreement value : order)
    if (*first == value || *second == value) return value;
  return first;
}
