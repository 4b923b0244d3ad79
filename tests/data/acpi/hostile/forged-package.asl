// SPDX-License-Identifier: MIT
// A _PRT that prints a package shaped like an entry before its own.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Device (\_SB.PCI0)
    {
        Name (_HID, EisaId ("PNP0A03"))
        Method (_PRT, 0, NotSerialized)
        {
            Debug = Package () { 0x0007FFFF, 0, Zero, 42 }
            Return (Package () { Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 } })
        }
    }
}
