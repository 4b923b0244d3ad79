// SPDX-License-Identifier: MIT
// Names as quelbar-replay's messages show them, and text made well-formed
// UTF-8 for JSON.
#include "printable_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableName, EscapesWhatCouldActOnATerminal) {
  const struct {
    const char* why;
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain", "bios.bin", "bios.bin"},
      {"spaces and punctuation", "my dump (2).bin", "my dump (2).bin"},
      {"UTF-8 of two, three and four bytes", "Bücher-BIOS-€-𝄞.bin",
       "Bücher-BIOS-€-𝄞.bin"},
      {"the last character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"empty", "", ""},
      // A colour, then a window title ended by BEL.
      {"escape sequences", "\033[31mred\033]0;title\a",
       "\\033[31mred\\033]0;title\\007"},
      {"line end and tab", "a\nb\tc\r", "a\\012b\\011c\\015"},
      {"DEL", "a\x7F", "a\\177"},
      {"a backslash, so that no name looks like another", "a\\033", "a\\\\033"},
      {"C1 control CSI (U+009B)",
       "\xC2\x9B"
       "31m",
       "\\302\\23331m"},
      {"first character after the C1 controls", "\xC2\xA0", "\xC2\xA0"},
      {"byte of no sequence", "\xFF\xFE", "\\377\\376"},
      {"lone continuation byte", "a\x80z", "a\\200z"},
      {"cut-off sequence", "a\xE2\x82", "a\\342\\202"},
      {"cut off by a byte that continues none",
       "\xE2"
       "ab",
       "\\342ab"},
      {"overlong slash", "\xC0\xAF", "\\300\\257"},
      {"overlong of three bytes", "\xE0\x80\xAF", "\\340\\200\\257"},
      {"overlong of four bytes", "\xF0\x80\x80\xAF", "\\360\\200\\200\\257"},
      {"UTF-16 surrogate", "\xED\xA0\x80", "\\355\\240\\200"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(printable_name(c.name), c.shown);
  }
}

// Every byte of no well-formed sequence becomes U+FFFD; well-formed text,
// C1 controls and ASCII controls included (the JSON writer escapes those),
// is kept byte for byte.
TEST(WellFormedUtf8, ReplacesEachByteOfNoSequence) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    const char* why;
    std::string text;
    std::string formed;
  } cases[] = {
      {"ACPI's path", "\\_SB.PCI0.LNKA", "\\_SB.PCI0.LNKA"},
      {"UTF-8 of two, three and four bytes", "Bücher-€-𝄞", "Bücher-€-𝄞"},
      {"controls", "a\nb\033[31m\x7F", "a\nb\033[31m\x7F"},
      {"C1 control CSI (U+009B)", "\xC2\x9B", "\xC2\x9B"},
      {"bytes of no sequence", "a\xFF\xFEz",
       "a" + replacement + replacement + "z"},
      {"lone continuation byte", "\x80", replacement},
      {"cut-off sequence", "a\xE2\x82", "a" + replacement + replacement},
      {"overlong slash", "\xC0\xAF", replacement + replacement},
      {"UTF-16 surrogate", "\xED\xA0\x80",
       replacement + replacement + replacement},
      {"past U+10FFFF", "\xF4\x90\x80\x80",
       replacement + replacement + replacement + replacement},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(well_formed_utf8(c.text), c.formed);
  }
}

}  // namespace
