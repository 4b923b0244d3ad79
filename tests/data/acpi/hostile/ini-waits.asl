// SPDX-License-Identifier: MIT
// An _INI that waits for an event no one signals: the time limit.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Include ("bridge.asl")
    Event (EVT0)
    Method (_INI, 0, NotSerialized) { Wait (EVT0, 0xFFFF) }
}
