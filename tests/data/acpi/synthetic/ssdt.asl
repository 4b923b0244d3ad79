// SPDX-License-Identifier: MIT
// Two PCI-to-PCI bridges of the small firmware, each with its own _PRT:
// one fixed, one that reads the router's register and so depends on the
// hardware.
DefinitionBlock ("", "SSDT", 2, "QUELBR", "BRIDGES", 1)
{
    External (\_SB.PCI0, DeviceObj)
    External (\_SB.LNKA, DeviceObj)
    External (\_SB.LNKB, DeviceObj)
    External (\ROUT, FieldUnitObj)

    Scope (\_SB.PCI0)
    {
        Device (BR5)
        {
            Name (_ADR, 0x00050000)
            Name (_PRT, Package ()
            {
                Package () { 0x0001FFFF, 0, \_SB.LNKB, 0 },
                Package () { 0x0001FFFF, 1, \_SB.LNKA, 0 }
            })
        }

        Device (BR6)
        {
            Name (_ADR, 0x00060000)
            Method (_PRT, 0, NotSerialized)
            {
                If (ROUT == 0xFF)
                {
                    Return (Package ()
                    {
                        Package () { 0x0001FFFF, 0, \_SB.LNKB, 0 }
                    })
                }
                Return (Package ()
                {
                    Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 }
                })
            }
        }
    }
}
