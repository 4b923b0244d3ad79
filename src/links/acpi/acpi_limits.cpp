// SPDX-License-Identifier: MIT
#include "acpi_limits.h"

#include <algorithm>
#include <cstdint>

#include "text_scan.h"

namespace {

// `fallback`, or the variable's number where it is one from 1 up, no
// larger than `fallback`.
std::uint64_t lowered_number(const environment_lookup& lookup,
                             std::string_view name, std::uint64_t fallback) {
  const std::optional<std::string_view> text = lookup(name);
  if (!text) return fallback;
  const std::optional<std::uint64_t> number =
      whole_number<std::uint64_t>(*text);
  if (!number || *number == 0) return fallback;
  return std::min(*number, fallback);
}

std::chrono::seconds lowered_seconds(const environment_lookup& lookup,
                                     std::string_view name,
                                     std::chrono::seconds fallback) {
  return std::chrono::seconds(
      static_cast<std::chrono::seconds::rep>(lowered_number(
          lookup, name, static_cast<std::uint64_t>(fallback.count()))));
}

std::size_t lowered_bytes(const environment_lookup& lookup,
                          std::string_view name, std::size_t fallback) {
  return static_cast<std::size_t>(
      lowered_number(lookup, name, static_cast<std::uint64_t>(fallback)));
}

}  // namespace

acpi_limits acpi_limits_from(const environment_lookup& lookup) {
  const acpi_limits defaults;
  acpi_limits limits;
  limits.session =
      lowered_seconds(lookup, session_seconds_variable, defaults.session);
  limits.loop = lowered_seconds(lookup, loop_seconds_variable, defaults.loop);
  limits.session_output =
      lowered_bytes(lookup, session_bytes_variable, defaults.session_output);
  limits.run = lowered_seconds(lookup, run_seconds_variable, defaults.run);
  limits.run_output =
      lowered_bytes(lookup, run_bytes_variable, defaults.run_output);
  return limits;
}
