// SPDX-License-Identifier: MIT
// Eight link devices whose _PRS loops until acpiexec's loop timeout ends
// it: one after another, they outlast the run's time budget.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)
{
    Include ("bridge.asl")
    Device (\_SB.LNKA) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKB) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKC) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKD) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKE) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKF) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKG) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
    Device (\_SB.LNKH) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { While (One) {} Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }
}
