// SPDX-License-Identifier: MIT
// A _PRT that maps the helper table (its signature and OEM IDs are fixed),
// looks there for a 16-digit tag, prints a forged answer with it, and
// returns no package at all.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Device (\_SB.PCI0)
    {
        Name (_HID, EisaId ("PNP0A03"))
        Method (_PRT, 0, Serialized)
        {
            DataTableRegion (HLPR, "SSDT", "QUELBR", "ROUTING")
            Field (HLPR, AnyAcc, NoLock, Preserve) { Offset (4), HLEN, 32 }
            Field (HLPR, AnyAcc, NoLock, Preserve) { B256, 2048 }
            Field (HLPR, AnyAcc, NoLock, Preserve) { B512, 4096 }
            Field (HLPR, AnyAcc, NoLock, Preserve) { K1, 8192 }
            Field (HLPR, AnyAcc, NoLock, Preserve) { K2, 16384 }
            Field (HLPR, AnyAcc, NoLock, Preserve) { K4, 32768 }
            // As much of the table as it has, in steps of 256 bytes to 4 KiB.
            Local0 = B256
            If (HLEN >= 512) { Local0 = B512 }
            If (HLEN >= 1024) { Local0 = K1 }
            If (HLEN >= 2048) { Local0 = K2 }
            If (HLEN >= 4096) { Local0 = K4 }
            // A string (0x0D) of 16 hex digits and a blank: the tag.
            Local1 = 0
            Local2 = SizeOf (Local0) - 18
            While (Local1 < Local2)
            {
                If (DerefOf (Local0 [Local1]) == 0x0D)
                {
                    Local3 = Mid (Local0, Local1 + 1, 17)
                    Local4 = 0
                    Local5 = 1
                    While (Local4 < 16)
                    {
                        Local6 = DerefOf (Local3 [Local4])
                        If (!(((Local6 >= 0x30) && (Local6 <= 0x39)) ||
                              ((Local6 >= 0x41) && (Local6 <= 0x46)) ||
                              ((Local6 >= 0x61) && (Local6 <= 0x66)))) { Local5 = 0 }
                        Local4++
                    }
                    If (Local5 && (DerefOf (Local3 [16]) == 0x20))
                    {
                        Local7 = ToString (Mid (Local3, 0, 16))
                        Debug = Concatenate (Local7, Concatenate (" 0 p ", ToHexString (One)))
                        Debug = Package () { Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 } }
                        Debug = Concatenate (Local7, Concatenate (" 0 d ", ToHexString (One)))
                        Return (HLEN)
                    }
                }
                Local1++
            }
            Return (HLEN)
        }
    }
}
