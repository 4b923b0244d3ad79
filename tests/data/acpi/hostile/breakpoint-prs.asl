// SPDX-License-Identifier: MIT
// A BreakPoint in a link's _PRS.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("bridge.asl")
    Device (\_SB.LNKA)
    {
        Name (_HID, EisaId ("PNP0C0F"))
        Method (_PRS, 0, NotSerialized)
        {
            BreakPoint
            Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5, 10, 11} })
        }
    }
}
