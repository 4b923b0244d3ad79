# SPDX-License-Identifier: MIT
"""Checks the reviewed JSON output of quelbar-links kept under DATA
(DATA/NAME/expected/DUMP/VIEW.json): that each file is one valid JSON
object, without a key twice, holding the arrays of the views it shows, in
order, and that every row has the view's columns in lower case, in order,
each of the type quelbar-links(1) gives it.  The golden tests compare the
binary's output with these files byte for byte, so this holds for what it
prints.

    json_types.py DATA
"""

import json
import pathlib
import re
import sys

ADDRESS = re.compile(r"[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]\Z")
ENTRY = re.compile(r"[0-9a-f]{2}:[0-9a-f]{2}\Z")
ID = re.compile(r"[0-9a-f]{4}:[0-9a-f]{4}\Z")
PIN = re.compile(r"[0-9a-f]{2}:[0-9a-f]{2} [A-D] (embedded|slot [0-9]+)\Z")
VERDICTS = {"bad-pin", "no-entry", "not-connected", "msi", "no-irq", "apic",
            "in-bitmap", "outside-bitmap"}
SEVERITIES = {"error", "warning", "note"}
CODES = {"checksum", "size", "version", "link-bitmaps-differ",
         "system-irq-in-bitmap", "bitmap-without-link", "duplicate-entry",
         "duplicate-slot", "exclusive-irq-not-allowed", "router-missing",
         "router-not-bridge", "router-id", "no-entry", "not-connected",
         "empty-entry", "outside-bitmap", "irqs-differ", "routed-differs",
         "routing", "acpi-differs", "acpi-only", "table-only",
         "acpi-irqs-outside-bitmap", "acpi-depends-on-hardware",
         "acpi-unreadable", "acpi-bus-out-of-range", "acpi-gsi-out-of-range"}


def number(value):
    # bool is an int to Python; JSON's true is no number.
    return isinstance(value, int) and not isinstance(value, bool)


def numbers(value):
    return isinstance(value, list) and all(number(v) for v in value)


def texts(pattern=None):
    def check(value):
        return isinstance(value, list) and all(
            isinstance(v, str) and (pattern is None or pattern.match(v))
            for v in value)
    return check


def text(pattern=None):
    def check(value):
        return isinstance(value, str) and (pattern is None
                                           or bool(pattern.match(value)))
    return check


def one_of(words):
    return lambda value: value in words


def or_null(check):
    return lambda value: value is None or check(value)


# Each view's columns, in order, and what a value of each may be.
VIEWS = {
    "links": [
        ("link", number),
        ("irqs", numbers),
        ("pins", texts(PIN)),
        ("devices", texts(ADDRESS)),
        ("irq", numbers),
        ("routed", or_null(number)),
    ],
    "devices": [
        ("device", text(ADDRESS)),
        ("id", text(ID)),
        ("name", or_null(text())),
        ("pin", or_null(one_of({"A", "B", "C", "D"}))),
        ("entry", or_null(text(ENTRY))),
        ("slot", or_null(number)),
        ("via", texts(ADDRESS)),
        ("link", or_null(number)),
        ("irqs", or_null(numbers)),
        ("irq", or_null(number)),
        ("msi", one_of({True, False, None})),
        ("verdict", one_of(VERDICTS)),
    ],
    "findings": [
        ("severity", one_of(SEVERITIES)),
        ("code", one_of(CODES)),
        ("where", text()),
        ("message", text()),
    ],
}


class Pairs(list):
    """A JSON object as its keys and values, in order."""


def pairs_once(pairs):
    keys = [key for key, _ in pairs]
    twice = sorted({key for key in keys if keys.count(key) > 1})
    if twice:
        raise ValueError("keys given twice: " + ", ".join(twice))
    return Pairs(pairs)


def problems_of(path):
    try:
        document = json.loads(path.read_text(), object_pairs_hook=pairs_once)
    except ValueError as error:
        return [f"not valid JSON: {error}"]
    if not isinstance(document, Pairs):
        return ["is not one JSON object"]
    views = [name for name, _ in document]
    if views not in (["links"], ["devices"], ["findings"], list(VIEWS)):
        return [f"holds the arrays {views}"]
    found = []
    for name, rows in document:
        columns = VIEWS[name]
        if not isinstance(rows, list) or isinstance(rows, Pairs):
            found.append(f"{name} is not an array")
            continue
        for index, row in enumerate(rows):
            if not isinstance(row, Pairs):
                found.append(f"{name}[{index}] is not an object")
                continue
            keys = [key for key, _ in row]
            if keys != [key for key, _ in columns]:
                found.append(f"{name}[{index}] has the keys {keys}")
                continue
            for (key, value), (_, check) in zip(row, columns):
                if not check(value):
                    found.append(f"{name}[{index}].{key} is {value!r}")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: json_types.py DATA")
    files = sorted(pathlib.Path(sys.argv[1]).glob("*/expected/*/*.json"))
    if not files:
        sys.exit(f"json_types: no expected JSON files under {sys.argv[1]}")
    failures = 0
    for path in files:
        for problem in problems_of(path):
            print(f"json_types: {path}: {problem}", file=sys.stderr)
            failures += 1
    if failures:
        sys.exit(1)
    print(f"json_types: {len(files)} files, each valid and typed")


main()
