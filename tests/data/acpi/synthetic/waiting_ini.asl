// SPDX-License-Identifier: MIT
// A firmware whose device's _INI waits on an event no one signals, for
// ever: acpiexec never gets past loading it, so a session lasts until
// quelbar-links ends it.  The signals' test sends its signals while one
// waits here.
DefinitionBlock ("", "DSDT", 2, "QUELBR", "WAITINI", 1)
{
    Scope (\_SB)
    {
        Device (SLOW)
        {
            Name (_HID, "QUEL0001")
            Event (NEVR)
            Method (_INI, 0, Serialized)
            {
                Wait (NEVR, 0xFFFF)
            }
        }
    }
}
