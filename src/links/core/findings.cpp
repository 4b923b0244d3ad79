// SPDX-License-Identifier: MIT
#include "findings.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Each severity's name, in the order of the enum.
constexpr std::array severity_names = {"error", "warning", "note"};
static_assert(severity_names.size() ==
              static_cast<std::size_t>(severity::note) + 1);

// Each finding code's name, in the order of the enum: its identifier
// with hyphens for underscores.
constexpr std::array finding_code_names = {
    "checksum",
    "size",
    "version",
    "link-bitmaps-differ",
    "system-irq-in-bitmap",
    "bitmap-without-link",
    "duplicate-entry",
    "duplicate-slot",
    "exclusive-irq-not-allowed",
    "router-missing",
    "router-not-bridge",
    "router-id",
    "no-entry",
    "not-connected",
    "outside-bitmap",
    "empty-entry",
    "irqs-differ",
    "lost-interrupt",
    "unheard-irq",
    "function-gone",
    "unknown-link",
    "link-disabled",
    "routed-outside-bitmap",
    "router-differs",
    "chipset-routing-differs",
    "routing",
    "acpi-differs",
    "acpi-only",
    "table-only",
    "acpi-irqs-outside-bitmap",
    "acpi-depends-on-hardware",
    "acpi-unreadable",
    "acpi-bus-out-of-range",
    "acpi-gsi-out-of-range",
};
static_assert(finding_code_names.size() ==
              static_cast<std::size_t>(finding_code::acpi_gsi_out_of_range) +
                  1);

// names[value], or "?" for a value past the names.
template <std::size_t count, typename Enum>
const char* name_in(const std::array<const char*, count>& names, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < names.size() ? names.at(index) : "?";
}

}  // namespace

const char* severity_name(severity level) {
  return name_in(severity_names, level);
}

const char* finding_code_name(finding_code code) {
  return name_in(finding_code_names, code);
}

void most_severe_first(std::vector<finding>& found) {
  std::ranges::stable_sort(found, {}, &finding::level);
}
