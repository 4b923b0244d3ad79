// SPDX-License-Identifier: MIT
// Included by the hostile firmware that keep the usual host bridge: its
// _PRT puts 00:01 A on LNKA.
Device (\_SB.PCI0)
{
    Name (_HID, EisaId ("PNP0A03"))
    Name (_PRT, Package () { Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 } })
}
