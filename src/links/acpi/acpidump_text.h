// SPDX-License-Identifier: MIT
// The text acpidump prints: for each table a header line ("DSDT @
// 0x0000000000000000"), then its bytes in lines of an offset, up to
// sixteen bytes in hex and the same bytes as characters
// ("    0000: 44 53 44 54 83 25 00 00  DSDT.%..").  Read here into bytes
// alone: the header line's words are only a mark between tables and never
// name anything, so a forged one ("../x @ 0x0") leads nowhere; a table is
// what its bytes' own signature says.
#ifndef QUELBAR_LINKS_ACPIDUMP_TEXT_H_
#define QUELBAR_LINKS_ACPIDUMP_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

// The bytes under each header line of `text`, in order.  A table whose
// data lines do not follow each other (an offset that is not the count of
// the bytes before it) comes out empty; lines that are neither header nor
// data are passed over.  Empty where `text` has no header line: it is not
// acpidump's text.
std::vector<std::string> acpidump_tables(std::string_view text);

#endif  // QUELBAR_LINKS_ACPIDUMP_TEXT_H_
