// SPDX-License-Identifier: MIT
// A second host bridge on segment 1, with its own _PRT.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Include ("bridge.asl")
    Device (\_SB.PCI1)
    {
        Name (_HID, EisaId ("PNP0A08"))
        Name (_SEG, One)
        Name (_PRT, Package () { Package () { 0x0002FFFF, 0, \_SB.LNKA, 0 } })
    }
}
