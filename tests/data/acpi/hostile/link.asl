// SPDX-License-Identifier: MIT
// Included by the hostile firmware: the link device their _PRT names.
Device (\_SB.LNKA)
{
    Name (_HID, EisaId ("PNP0C0F"))
    Method (_STA, 0, NotSerialized) { Return (0x0B) }
    Name (_PRS, ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5, 10, 11} })
}
