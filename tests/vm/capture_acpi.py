#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the firmware's ACPI tables and the BIOS window out of a running
QEMU through its QMP monitor; capture_acpi.sh starts the QEMU and runs this.

    capture_acpi.py WORKDIR QEMU-PID TIMEOUT

WORKDIR holds the monitor's socket, qmp.sock (a name relative to WORKDIR,
so that a long temporary directory does not overflow a socket's path), and
receives out/bios.bin (64 KiB from physical 0xF0000) and out/acpi/tables/
with each table named as Linux's /sys/firmware/acpi/tables names it.

It waits, for at most TIMEOUT seconds, until SeaBIOS has finished its
start-up, which is when the chipset makes the 0xF0000 segment read-only:
from then on nothing changes the window, and the tables are where a booted
kernel finds them.  Then it follows the RSDP to the RSDT (or the XSDT) and
each table it lists, and the FACP to the DSDT and the FACS, checking each
table's signature, length and checksum.
"""

import json
import os
import re
import socket
import struct
import sys
import time

BIOS_BASE = 0xF0000
BIOS_SIZE = 0x10000
HEADER_SIZE = 36
MAX_TABLE = 1 << 20
# Four characters of a name: letters, digits and '_', a '!' allowed last.
SIGNATURE = re.compile(rb"[A-Z0-9_]{3}[A-Z0-9_!]")
# The FACP's hardware-reduced flag: such a PC has no FACS.
HW_REDUCED = 1 << 20


class Failure(Exception):
    pass


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


class Monitor:
    """A QMP connection, with the guest's memory read through pmemsave."""

    def __init__(self, path, pid, deadline, scratch):
        self.scratch = scratch
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
            if not alive(pid):
                raise Failure("QEMU stopped before its monitor was up")
            if time.monotonic() > deadline:
                raise Failure("QEMU's monitor did not come up in time")
            time.sleep(0.02)
        # A command that takes this long means QEMU is stuck.
        sock.settimeout(30)
        self.file = sock.makefile("rw", encoding="utf-8", newline="\n")
        self.receive()  # the greeting
        self.command("qmp_capabilities")

    def receive(self):
        while True:
            try:
                line = self.file.readline()
            except socket.timeout:
                raise Failure("QEMU's monitor stopped answering") from None
            if not line:
                raise Failure("QEMU closed its monitor (it stopped)")
            message = json.loads(line)
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.file.flush()
        answer = self.receive()
        if "error" in answer:
            raise Failure(f"monitor command {name}: {answer['error'].get('desc', answer['error'])}")
        return answer.get("return")

    def read(self, address, size):
        self.command("pmemsave", val=address, size=size, filename=self.scratch)
        with open(self.scratch, "rb") as f:
            data = f.read()
        os.unlink(self.scratch)
        if len(data) != size:
            raise Failure(f"pmemsave gave {len(data)} bytes at {address:#x}, not {size}")
        return data

    def segment_read_only(self):
        """Whether the chipset maps 0xF0000-0xFFFFF read-only, as SeaBIOS
        leaves it at the end of its start-up (before: writable RAM, and at
        reset the ROM)."""
        tree = self.command("human-monitor-command", **{"command-line": "info mtree"})
        lines = [line for line in tree.splitlines()
                 if re.search(r"\b00000000000f0000-00000000000fffff\b.*\balias pam-", line)]
        if not lines:
            raise Failure("no PAM region at 0xf0000 in QEMU's memory tree (not a pc or q35 chipset)")
        return all("alias pam-rom " in line for line in lines)


def checksum_ok(data):
    return sum(data) & 0xFF == 0


def find_rsdp(monitor):
    """The RSDP where an operating system looks for it: the first KiB of the
    EBDA, then 0xE0000-0xFFFFF, on 16-byte boundaries.  Returns its address
    and bytes, or None and the addresses of signatures with bad checksums."""
    areas = []
    ebda = struct.unpack_from("<H", monitor.read(0x40E, 2))[0] << 4
    if 0x400 < ebda < 0xA0000:
        areas.append((ebda, 0x400))
    areas.append((0xE0000, 0x20000))
    bad = []
    for base, size in areas:
        memory = monitor.read(base, size)
        # The first RSDP had 20 bytes; revision 2 and later have 36, with a
        # checksum over all of them besides that of the first 20.
        for offset in range(0, size - 20 + 1, 16):
            if memory[offset:offset + 8] != b"RSD PTR ":
                continue
            rsdp = memory[offset:offset + HEADER_SIZE]
            if checksum_ok(rsdp[:20]) and (
                    rsdp[15] < 2 or len(rsdp) == HEADER_SIZE and checksum_ok(rsdp)):
                return base + offset, rsdp, bad
            bad.append(base + offset)
    return None, None, bad


def read_table(monitor, address, what, expect=None):
    head = monitor.read(address, 8)
    signature, length = head[:4], struct.unpack_from("<I", head, 4)[0]
    where = f"{what} at {address:#x}"
    if expect is not None and signature != expect:
        raise Failure(f"{where}: signature {signature!r}, not {expect!r}")
    if not SIGNATURE.fullmatch(signature):
        raise Failure(f"{where}: {signature!r} is not a table's signature")
    # The FACS has no checksum and a header of its own, 64 bytes at least.
    facs = signature == b"FACS"
    if not (64 if facs else HEADER_SIZE) <= length < MAX_TABLE:
        raise Failure(f"{where}: {signature.decode()} has length {length}")
    data = monitor.read(address, length)
    if data[:8] != head:
        raise Failure(f"{where}: {signature.decode()} changed while being read")
    if not facs and not checksum_ok(data):
        raise Failure(f"{where}: {signature.decode()} has a bad checksum")
    return data


def field(table, offset, size):
    """A FACP field, zero where the table ends before it."""
    if len(table) < offset + size:
        return 0
    return int.from_bytes(table[offset:offset + size], "little")


def tables_of(monitor, rsdp_address, rsdp):
    """The tables in the order a kernel installs them: those of the root
    table, and after the FACP its DSDT and FACS.  Each address once."""
    xsdt = struct.unpack_from("<Q", rsdp, 24)[0] if rsdp[15] >= 2 else 0
    if xsdt:
        root = read_table(monitor, xsdt, "XSDT of the RSDP", b"XSDT")
        entry_size = 8
    else:
        rsdt = struct.unpack_from("<I", rsdp, 16)[0]
        root = read_table(monitor, rsdt, f"RSDT of the RSDP at {rsdp_address:#x}", b"RSDT")
        entry_size = 4
    if (len(root) - HEADER_SIZE) % entry_size:
        raise Failure(f"{root[:4].decode()}: length {len(root)} is not a whole number of entries")
    found = []
    seen = set()

    def add(address, what, expect=None):
        if address in seen:
            return None
        seen.add(address)
        data = read_table(monitor, address, what, expect)
        found.append(data)
        return data

    for offset in range(HEADER_SIZE, len(root), entry_size):
        address = int.from_bytes(root[offset:offset + entry_size], "little")
        if not address:
            continue
        data = add(address, f"entry {(offset - HEADER_SIZE) // entry_size} of the {root[:4].decode()}")
        if data is None or data[:4] != b"FACP":
            continue
        # The 64-bit X_DSDT wins over the 32-bit DSDT when both are set.
        dsdt = field(data, 140, 8) or field(data, 40, 4)
        if dsdt:
            add(dsdt, "DSDT of the FACP", b"DSDT")
        if not field(data, 112, 4) & HW_REDUCED:
            for facs in field(data, 36, 4), field(data, 132, 8):
                if facs:
                    add(facs, "FACS of the FACP", b"FACS")
    return found


def names(tables):
    """Linux's file names: the signature alone where it is the only table
    of its signature, else the signature and 1, 2, ... in table order."""
    count = {}
    for data in tables:
        count[data[:4]] = count.get(data[:4], 0) + 1
    number = {}
    for data in tables:
        signature = data[:4]
        number[signature] = number.get(signature, 0) + 1
        yield signature.decode() + (str(number[signature]) if count[signature] > 1 else "")


def capture(workdir, pid, timeout):
    start = time.monotonic()
    deadline = start + timeout
    os.chdir(workdir)
    monitor = Monitor("qmp.sock", pid, deadline, os.path.join(workdir, "memory.bin"))
    while True:
        ready = monitor.segment_read_only()
        rsdp_address, rsdp, bad = find_rsdp(monitor)
        if ready and rsdp:
            break
        if ready or time.monotonic() > deadline:
            state = "done" if ready else f"not done after {timeout}s"
            found = (f"an RSDP signature with a bad checksum at {', '.join(hex(a) for a in bad)}"
                     if bad else "no RSDP")
            raise Failure(f"firmware start-up {state}, and {found}")
        time.sleep(0.05)
    tables = tables_of(monitor, rsdp_address, rsdp)
    bios = monitor.read(BIOS_BASE, BIOS_SIZE)

    out = os.path.join(workdir, "out")
    os.makedirs(os.path.join(out, "acpi", "tables"))
    with open(os.path.join(out, "bios.bin"), "wb") as f:
        f.write(bios)
    listed = []
    for name, data in zip(names(tables), tables):
        with open(os.path.join(out, "acpi", "tables", name), "wb") as f:
            f.write(data)
        listed.append(f"{name} ({len(data)})")
    print(f"capture_acpi: RSDP at {rsdp_address:#x}, firmware ready after "
          f"{time.monotonic() - start:.2f}s: {', '.join(listed)}", file=sys.stderr)


def main():
    if len(sys.argv) != 4:
        print("usage: capture_acpi.py WORKDIR QEMU-PID TIMEOUT", file=sys.stderr)
        return 2
    try:
        capture(sys.argv[1], int(sys.argv[2]), float(sys.argv[3]))
    except Failure as e:
        print(f"capture_acpi: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
