// SPDX-License-Identifier: MIT
// A small firmware for quelbar-links' ACPI tests: a host bridge whose
// _PRT depends on _PIC (links in the PIC model, fixed GSIs in the APIC
// model), two link devices called LNKA in different scopes, a _PRS that
// depends on _PIC, a _CRS that busy-waits (never evaluated) and a _PRS
// that, in the PIC model, waits for a register that never says ready.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "SYNTH", 1)
{
    Name (PICM, Zero)
    Method (_PIC, 1, NotSerialized)
    {
        PICM = Arg0
    }

    OperationRegion (HWRG, SystemIO, 0x0500, 0x02)
    Field (HWRG, ByteAcc, NoLock, Preserve)
    {
        REDY, 8,
        ROUT, 8
    }

    Scope (\_SB)
    {
        Device (PCI0)
        {
            Name (_HID, EisaId ("PNP0A03"))
            Name (_ADR, Zero)
            Name (PRTP, Package ()
            {
                Package () { 0x0001FFFF, 0, LNKA, 0 },
                Package () { 0x0001FFFF, 1, LNKB, 0 },
                Package () { 0x0002FFFF, 0, LNKA, 0 },
                Package () { 0x0002FFFF, 1, LNKB, 0 },
                Package () { 0x0003FFFF, 0, \_SB.PCI0.ISA.LNKA, 0 },
                Package () { 0x0004FFFF, 0, LNKD, 0 },
                Package () { 0x0009FFFF, 0, LNKA, 0 }
            })
            Name (PRTA, Package ()
            {
                Package () { 0x0001FFFF, 0, Zero, 16 },
                Package () { 0x0001FFFF, 1, Zero, 17 },
                Package () { 0x0002FFFF, 0, Zero, 16 },
                Package () { 0x0002FFFF, 1, Zero, 17 },
                Package () { 0x0003FFFF, 0, Zero, 18 },
                Package () { 0x0004FFFF, 0, Zero, 19 },
                Package () { 0x0009FFFF, 0, Zero, 16 }
            })
            Method (_PRT, 0, NotSerialized)
            {
                If (PICM)
                {
                    Return (PRTA)
                }
                Return (PRTP)
            }

            Device (ISA)
            {
                Name (_ADR, 0x00010000)
                Device (LNKA)
                {
                    Name (_HID, EisaId ("PNP0C0F"))
                    Name (_UID, 9)
                    Name (_PRS, ResourceTemplate ()
                    {
                        IRQ (Level, ActiveLow, Shared, ) {9}
                    })
                }
            }
        }

        Device (LNKA)
        {
            Name (_HID, EisaId ("PNP0C0F"))
            Name (_UID, 1)
            Method (_STA, 0, NotSerialized)
            {
                Return (0x0B)
            }
            Name (_PRS, ResourceTemplate ()
            {
                IRQ (Level, ActiveLow, Shared, ) {5, 10, 11}
            })
            Method (_CRS, 0, NotSerialized)
            {
                While (One)
                {
                }
                Return (ResourceTemplate () {})
            }
        }

        Device (LNKB)
        {
            Name (_HID, EisaId ("PNP0C0F"))
            Name (_UID, 2)
            Method (_PRS, 0, NotSerialized)
            {
                If (PICM)
                {
                    Return (ResourceTemplate ()
                    {
                        Interrupt (ResourceConsumer, Level, ActiveHigh, Shared, , , )
                        {
                            0x00000011
                        }
                    })
                }
                Return (ResourceTemplate ()
                {
                    IRQ (Level, ActiveLow, Shared, ) {10, 11}
                })
            }
        }

        Device (LNKD)
        {
            Name (_HID, EisaId ("PNP0C0F"))
            Name (_UID, 4)
            Method (_PRS, 0, NotSerialized)
            {
                // Only in the PIC model, to keep the test's time down.
                While (!PICM && REDY != 0x42)
                {
                }
                Return (ResourceTemplate ()
                {
                    IRQ (Level, ActiveLow, Shared, ) {11}
                })
            }
        }
    }
}
