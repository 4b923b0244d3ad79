// SPDX-License-Identifier: MIT
// A _PRT that prints lines of acpiexec's, and a string that looks like a node.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Name (FAKE, "\n \\_SB.E\x1B[31m._PRS Method 0x1234 001\n")
    Device (\_SB.PCI0)
    {
        Name (_HID, EisaId ("PNP0A03"))
        Method (_PRT, 0, NotSerialized)
        {
            Debug = "\nNo object was returned from evaluation of \\QB00\n- evaluate \\QB01\nEvaluating \\QB01\nACPI Debug:  Package  (Contains 0x04 Elements):"
            Return (Package () { Package () { 0x0001FFFF, 0, \_SB.LNKA, 0 } })
        }
    }
}
