// SPDX-License-Identifier: MIT
// An _INI that floods Debug: the output limit.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Include ("bridge.asl")
    Method (_INI, 0, NotSerialized)
    {
        Local0 = Zero
        While (Local0 < 50000) { Debug = "a flood of Debug output, line after line" Local0++ }
    }
}
