// SPDX-License-Identifier: MIT
// Where the live kernel's routing note goes in the written views.
#include "routing_note.h"

#include <gtest/gtest.h>

namespace {

TEST(RoutingNote, Placement) {
  const struct {
    const char* what;
    const char* written;
    bool json;
    const char* title;
    const char* want;
  } cases[] = {
      {"the functions view alone: its first line", "DEVICE\n0000:00:03.0\n",
       false, "", "NOTE\nDEVICE\n0000:00:03.0\n"},
      {"under its title among others",
       "Lines\nLINK\n0x60\n\nFunctions\nDEVICE\n0000:00:03.0\n", false,
       "Functions",
       "Lines\nLINK\n0x60\n\nFunctions\nNOTE\nDEVICE\n0000:00:03.0\n"},
      {"a title only as part of a line does not count",
       "Lines\nNo Functions here\n\nFunctions\nDEVICE\n", false, "Functions",
       "Lines\nNo Functions here\n\nFunctions\nNOTE\nDEVICE\n"},
      {"JSON: the object's first member", "{\n   \"devices\": []\n}\n", true,
       "", "{\n   \"routing\": \"NOTE\",\n   \"devices\": []\n}\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_routing_note(c.written, "NOTE", c.json, c.title), c.want)
        << c.what;
}

TEST(RoutingNote, JsonEscapes) {
  EXPECT_EQ(json_escaped("IRQs 9 (IO-APIC), 11 (XT-PIC)"),
            "IRQs 9 (IO-APIC), 11 (XT-PIC)");
  EXPECT_EQ(json_escaped("a \"b\" \\ c\td\x01"),
            "a \\\"b\\\" \\\\ c\\u0009d\\u0001");
}

}  // namespace
