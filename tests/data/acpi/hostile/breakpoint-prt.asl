// SPDX-License-Identifier: MIT
// A BreakPoint in _PRT: a debugger's stop, a no-op elsewhere.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Device (\_SB.PCI0)
    {
        Name (_HID, EisaId ("PNP0A03"))
        Method (_PRT, 0, NotSerialized)
        {
            BreakPoint
            Return (Package () { Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 } })
        }
    }
}
