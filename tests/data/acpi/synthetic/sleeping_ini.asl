// SPDX-License-Identifier: MIT
// A firmware whose device's _INI sleeps a second and returns: each
// session is good but takes that long, so that the signals' test can
// send a signal the caller ignores, or stop the program and its session
// for longer than a session's limit, while one sleeps here, and see the
// run end as if nothing had happened.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "SLEEPINI", 1)
{
    Device (\_SB.LNKA)
    {
        Name (_HID, EisaId ("PNP0C0F"))
        Name (_PRS, ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5, 10, 11} })
    }
    Device (\_SB.PCI0)
    {
        Name (_HID, EisaId ("PNP0A03"))
        Name (_PRT, Package () { Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 } })
        Method (_INI, 0, Serialized)
        {
            Sleep (1000)
        }
    }
}
