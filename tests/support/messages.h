// SPDX-License-Identifier: MIT
// The fixed texts the tool writes to standard error, as the tests expect
// them byte for byte.
#ifndef QUELBAR_TESTS_MESSAGES_H_
#define QUELBAR_TESTS_MESSAGES_H_

inline constexpr const char* banner =
    "QUELBAR\r\n---------------------------------------------\r\n\r\n";
inline constexpr const char* checksum_warning =
    "WARNING: PIR table checksum is invalid.\n";
inline constexpr const char* past_end_warning =
    "WARNING: PIR table runs past the end of the BIOS area.\n";

#endif  // QUELBAR_TESTS_MESSAGES_H_
