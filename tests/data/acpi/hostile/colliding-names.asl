// SPDX-License-Identifier: MIT
// Names the helper once had: a root integer, and a method that prints an entry.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("link.asl")
    Include ("bridge.asl")
    Name (QB00, 5)
    Method (QBWK, 1, NotSerialized) { Debug = Package () { 0x0007FFFF, 0, Zero, 42 } }
}
