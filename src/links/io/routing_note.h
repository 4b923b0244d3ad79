// SPDX-License-Identifier: MIT
// The note on how the live kernel routes PCI interrupts, put at the head
// of the functions view once the views are written.
#ifndef QUELBAR_LINKS_ROUTING_NOTE_H_
#define QUELBAR_LINKS_ROUTING_NOTE_H_

#include <string>
#include <string_view>

// `written` with `note` put at the head of the functions view.  In text,
// the note is a line over that view's table: the first line where it is
// the only view (`title` empty), else the line after its title `title`.
// In JSON (`written` one object), it is the object's first member, the
// string "routing".
std::string place_routing_note(std::string_view written, std::string_view note,
                               bool json, std::string_view title);

// `text` as the body of a JSON string: quotes, backslashes and control
// characters escaped.
std::string json_escaped(std::string_view text);

#endif  // QUELBAR_LINKS_ROUTING_NOTE_H_
