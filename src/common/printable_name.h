// SPDX-License-Identifier: MIT
// Names as a message may show them, and foreign text as JSON may hold it.  A
// file name is any bytes but NUL, so one written to a terminal as it is could
// move the cursor, retitle the window or hide the rest of the line; a message
// shows it escaped instead.
#ifndef QUELBAR_PRINTABLE_NAME_H_
#define QUELBAR_PRINTABLE_NAME_H_

#include <string>
#include <string_view>

// `name` with every byte that is not part of a printable character written
// as a backslash and three octal digits (ESC as \033), and a backslash as
// two, so that no two names look alike.  Printable ASCII, spaces and
// well-formed UTF-8 of characters other than the C1 controls (U+0080 to
// U+009F) are kept as they are; control characters, DEL and bytes of no
// well-formed sequence (an overlong form, a surrogate, a cut-off sequence)
// are escaped.
std::string printable_name(std::string_view name);

// `text` as well-formed UTF-8, as JSON must be: each byte of no
// well-formed sequence (by the rules above, C1 controls taken) replaced
// by U+FFFD, the replacement character; all else kept as it is.
std::string well_formed_utf8(std::string_view text);

#endif  // QUELBAR_PRINTABLE_NAME_H_
