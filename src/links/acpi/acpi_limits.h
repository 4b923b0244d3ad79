// SPDX-License-Identifier: MIT
// The limits of an --acpi run: each acpiexec session's time and output,
// acpiexec's own loop timeout, and the budget of time and output of all
// the run's sessions together.  Each has a default, which is also its
// most: the environment (QUELBAR_LINKS_*, for tests) may lower a limit,
// never raise it, so that no setting gives a time limit below one second
// or above its default, an output limit of no bytes, or a number that
// overflows where the limits are added up.
#ifndef QUELBAR_LINKS_ACPI_LIMITS_H_
#define QUELBAR_LINKS_ACPI_LIMITS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

inline constexpr std::chrono::seconds default_session_time{120};
inline constexpr std::chrono::seconds default_loop_time{5};
inline constexpr std::size_t mebibyte = std::size_t{1} << 20U;
inline constexpr std::size_t default_session_output = 64 * mebibyte;
inline constexpr std::chrono::seconds default_run_time{120};
inline constexpr std::size_t default_run_output = 256 * mebibyte;

struct acpi_limits {
  std::chrono::seconds session = default_session_time;  // one session
  std::chrono::seconds loop = default_loop_time;  // a loop, acpiexec's -to
  std::size_t session_output = default_session_output;  // one session's
  // The run's time: the listing, then each fill's sessions one after
  // another (the fills run side by side), with time stopped left out.
  std::chrono::seconds run = default_run_time;
  std::size_t run_output = default_run_output;  // every session's
  bool operator==(const acpi_limits&) const = default;
};

// The variable of each limit, in the order of acpi_limits' members.
inline constexpr std::string_view session_seconds_variable =
    "QUELBAR_LINKS_SESSION_SECONDS";
inline constexpr std::string_view loop_seconds_variable =
    "QUELBAR_LINKS_LOOP_SECONDS";
inline constexpr std::string_view session_bytes_variable =
    "QUELBAR_LINKS_OUTPUT_BYTES";
inline constexpr std::string_view run_seconds_variable =
    "QUELBAR_LINKS_ACPI_SECONDS";
inline constexpr std::string_view run_bytes_variable =
    "QUELBAR_LINKS_ACPI_BYTES";

// The value of a variable of the environment, none where it is not set.
using environment_lookup =
    std::function<std::optional<std::string_view>(std::string_view)>;

// The limits, each from its variable where that is a whole decimal number
// from 1 to the default; a larger number gives the default, anything else
// (empty, 0, a sign, a unit, past 64 bits) is ignored.
acpi_limits acpi_limits_from(const environment_lookup& lookup);

#endif  // QUELBAR_LINKS_ACPI_LIMITS_H_
