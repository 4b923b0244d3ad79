// SPDX-License-Identifier: MIT
// A _PRT entry on global system interrupt 2^64-1.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Device (\_SB.PCI0)
    {
        Name (_HID, EisaId ("PNP0A03"))
        Name (_PRT, Package () { Package () { 0x0001FFFF, 0, Zero, 0xFFFFFFFFFFFFFFFF } })
    }
}
