// SPDX-License-Identifier: MIT
// A second host bridge whose _BBN is 0x100, past a segment's buses.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Include ("bridge.asl")
    Device (\_SB.PCI1)
    {
        Name (_HID, EisaId ("PNP0A08"))
        Name (_BBN, 0x0100)
        Name (_PRT, Package () { Package () { 0x0002FFFF, 0, \_SB.LNKA, 0 } })
    }
}
