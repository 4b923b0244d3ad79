# SPDX-License-Identifier: MIT
"""Checks the reviewed JSON output of quelbar-links kept under DATA
(DATA/NAME/expected/DUMP/VIEW.json, or DATA/NAME/expected/VIEW.json),
for each DATA named,: that each file is one valid JSON
object, without a key twice, holding the arrays of the views it shows, in
order, and that every row has the view's columns in lower case, in order,
each of the type quelbar-links(1) gives it; in the tree, each row's
"children" after them, rows of the level below; that a key has one type in
every view it is in; and that a finding names what it is about in the
members of its kind (a function's address in device, a link as a number,
a pin as its device and letter, ...), each as the views type it.  The
golden tests compare the binary's output with these files byte for byte,
so this holds for what it prints.

    json_types.py DATA...
"""

import json
import pathlib
import re
import sys

ADDRESS = re.compile(r"[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]\Z")
ENTRY = re.compile(r"[0-9a-f]{2}:[0-9a-f]{2}\Z")
ID = re.compile(r"[0-9a-f]{4}:[0-9a-f]{4}\Z")
PIN = re.compile(r"[0-9a-f]{2}:[0-9a-f]{2} [A-D] (embedded|slot [0-9]+)\Z")
LINK = re.compile(r"0x[0-9a-f]{2}\Z")
# As lspci writes an address: without the domain where all are in 0.
SHORT_ADDRESS = re.compile(r"([0-9a-f]{4}:)?[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]\Z")
VERDICTS = {"gone", "bad-pin", "unused", "lost", "no-entry", "not-connected",
            "msi", "no-irq", "apic", "in-bitmap", "outside-bitmap", "unknown"}
ROUTE = re.compile(r"(msi|acpi-apic( GSI [0-9]+)?|acpi-pic( \S+)?"
                   r"|mp-apic( pin [0-9]+)?|table( 0x[0-9a-f]{2})?|none|unknown)\Z")
DELIVERY = re.compile(r"([0-9]+|-|unknown|unrouted)\Z")
SEVERITIES = {"error", "warning", "note"}
AGREEMENTS = {"same-line", "differs", "table-only", "acpi-only",
              "depends-on-hardware"}
BUS_DEVICE = ENTRY
LETTER = re.compile(r"[A-D]\Z")
# What a finding may be about, and the members that name it; every other
# subject member is null.
SUBJECTS = {
    "function": {"device": ADDRESS},
    "entry": {"entry": ENTRY},
    "slot": {"slot": None},
    "link": {"link": None},
    "pin": {"device": BUS_DEVICE, "pin": LETTER},
    "acpi-object": {"object": re.compile(r"\\")},
    "table": {},
    "kernel": {},
}
SUBJECT_MEMBERS = ["device", "entry", "slot", "link", "pin", "object"]
CODES = {"checksum", "size", "version", "link-bitmaps-differ",
         "system-irq-in-bitmap", "bitmap-without-link", "duplicate-entry",
         "duplicate-slot", "exclusive-irq-not-allowed", "router-missing",
         "router-not-bridge", "router-id", "no-entry", "not-connected",
         "empty-entry", "outside-bitmap", "irqs-differ", "lost-interrupt",
         "unheard-irq",
         "function-gone", "unknown-link", "link-disabled",
         "routed-outside-bitmap", "router-differs", "chipset-routing-differs",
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
        ("allowed", numbers),
        ("pins", texts(PIN)),
        ("devices", texts(ADDRESS)),
        ("kernel_irqs", numbers),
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
        ("allowed", or_null(numbers)),
        ("irq", or_null(number)),
        ("msi", one_of({True, False, None})),
        ("route", text(ROUTE)),
        ("delivery", text(DELIVERY)),
        ("verdict", one_of(VERDICTS)),
    ],
    "acpi": [
        ("device", text()),
        ("pin", text(LETTER)),
        ("entry", or_null(text(ENTRY))),
        ("link", or_null(number)),
        ("allowed", or_null(numbers)),
        ("pic", or_null(text())),
        ("pic_irqs", or_null(numbers)),
        ("apic", or_null(text())),
        ("apic_irqs", or_null(numbers)),
        ("devices", or_null(texts(ADDRESS))),
        ("agree", or_null(one_of(AGREEMENTS))),
    ],
    "findings": [
        ("severity", one_of(SEVERITIES)),
        ("code", one_of(CODES)),
        ("where", text()),
        ("about", one_of(set(SUBJECTS))),
        ("device", or_null(text())),
        ("entry", or_null(text(ENTRY))),
        ("slot", or_null(number)),
        ("link", or_null(number)),
        ("pin", or_null(text(LETTER))),
        ("object", or_null(text())),
        ("message", text()),
    ],
}

# The columns each view leaves out unless -o names them; the expected
# files show the default ones.
NOT_DEFAULT = {
    "links": {"pins"},
    "devices": {"id", "entry", "slot", "via", "allowed", "msi"},
    "findings": set(),
    "acpi": {"entry", "allowed", "pic_irqs", "apic_irqs"},
}

# The tree's rows by level: a line, a pin on it, a function on the pin;
# a function on no line is at the top.
TREE_LEVELS = {
    "line": [
        ("line", text(LINK)),
        ("allowed", numbers),
        ("routed", or_null(number)),
        ("irq", one_of({None})),
        ("verdict", one_of({None})),
        ("name", one_of({None})),
    ],
    "pin": [
        ("line", text(PIN)),
        ("allowed", numbers),
        ("routed", one_of({None})),
        ("irq", one_of({None})),
        ("verdict", one_of({None})),
        ("name", one_of({None})),
    ],
    "function": [
        ("line", text(SHORT_ADDRESS)),
        ("allowed", one_of({None})),
        ("routed", one_of({None})),
        ("irq", or_null(number)),
        ("verdict", one_of(VERDICTS)),
        ("name", or_null(text())),
    ],
}
# What each level's children are.
TREE_CHILDREN = {"line": "pin", "pin": "function", "function": None}


def kind_of(value):
    """The JSON type of a value: null goes with any."""
    if value is None:
        return None
    if isinstance(value, bool):
        return "boolean"
    if number(value):
        return "number"
    if isinstance(value, str):
        return "string"
    if isinstance(value, list):
        return "array"
    return "object"


def subject_problems(row):
    """What is wrong with the subject members of one finding."""
    members = dict(row)
    about = members.get("about")
    named = SUBJECTS.get(about)
    if named is None:
        return []
    found = []
    for key in SUBJECT_MEMBERS:
        value = members.get(key)
        if key not in named:
            if value is not None:
                found.append(f"{key} is {value!r} for a finding about {about}")
            continue
        pattern = named[key]
        if value is None or (pattern is not None
                             and not pattern.match(str(value))):
            found.append(f"{key} is {value!r} for a finding about {about}")
    return found


def one_type_problems(document, seen):
    """Keys whose values differ in type from the same key's elsewhere;
    `seen` holds each key's first type and where it was, across files."""
    found = []
    for name, rows in document:
        if not isinstance(rows, list):
            continue
        for row in rows:
            if not isinstance(row, Pairs):
                continue
            for key, value in row:
                kind = kind_of(value)
                if kind is None:
                    continue
                first = seen.setdefault(key, (kind, name))
                if first[0] != kind:
                    found.append(f"{name}.{key} is of type {kind}, in {first[1]} "
                                 f"of type {first[0]}")
                    seen[key] = (kind, name)
    return found


class Pairs(list):
    """A JSON object as its keys and values, in order."""


def pairs_once(pairs):
    keys = [key for key, _ in pairs]
    twice = sorted({key for key in keys if keys.count(key) > 1})
    if twice:
        raise ValueError("keys given twice: " + ", ".join(twice))
    return Pairs(pairs)


def row_problems(where, row, columns):
    """What is wrong with one row's columns, in order."""
    keys = [key for key, _ in row]
    if keys != [key for key, _ in columns]:
        return [f"{where} has the keys {keys}"]
    return [f"{where}.{key} is {value!r}"
            for (key, value), (_, check) in zip(row, columns)
            if not check(value)]


def tree_problems(where, row, level):
    """What is wrong with a row of the tree at `level` and its children."""
    if not isinstance(row, Pairs):
        return [f"{where} is not an object"]
    children = [value for key, value in row if key == "children"]
    own = Pairs((key, value) for key, value in row if key != "children")
    found = row_problems(where, own, TREE_LEVELS[level])
    if not children:
        return found
    below = TREE_CHILDREN[level]
    if below is None or row[-1][0] != "children" or \
            not isinstance(children[0], list) or not children[0]:
        return found + [f"{where} has children it cannot have"]
    for index, child in enumerate(children[0]):
        found += tree_problems(f"{where}.children[{index}]", child, below)
    return found


def tree_level(row):
    """The level of a row at the top of the tree: a line or a function."""
    line = dict(row).get("line") if isinstance(row, Pairs) else None
    return "line" if isinstance(line, str) and LINK.match(line) else "function"


def problems_of(path, seen):
    try:
        document = json.loads(path.read_text(), object_pairs_hook=pairs_once)
    except ValueError as error:
        return [f"not valid JSON: {error}"]
    if not isinstance(document, Pairs):
        return ["is not one JSON object"]
    views = [name for name, _ in document]
    # The routing note, a string, heads the functions view where the
    # kernel's routing is known (live, or a bug report's files).
    note = views[:1] == ["routing"]
    if note:
        views = views[1:]
    every = ["links", "devices", "acpi", "findings"]
    if views not in (["links"], ["devices"], ["findings"], ["acpi"], ["tree"],
                     every, [name for name in every if name != "acpi"]) or (
                         note and "devices" not in views):
        return [f"holds the arrays {views}"]
    found = []
    for name, rows in document:
        if name == "routing":
            if not isinstance(rows, str) or not rows:
                found.append("routing is not a sentence")
            continue
        if not isinstance(rows, list) or isinstance(rows, Pairs):
            found.append(f"{name} is not an array")
            continue
        for index, row in enumerate(rows):
            where = f"{name}[{index}]"
            if name == "tree":
                found += tree_problems(where, row, tree_level(row))
            elif not isinstance(row, Pairs):
                found.append(f"{where} is not an object")
            else:
                columns = [column for column in VIEWS[name]
                           if column[0] not in NOT_DEFAULT[name]]
                found += row_problems(where, row, columns)
            if name == "findings":
                found.extend(f"{where}: {problem}"
                             for problem in subject_problems(row))
    found.extend(one_type_problems(document, seen))
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: json_types.py DATA...")
    files = []
    for data in sys.argv[1:]:
        found = sorted(pathlib.Path(data).glob("*/expected/**/*.json"))
        if not found:
            sys.exit(f"json_types: no expected JSON files under {data}")
        files += found
    failures = 0
    seen = {}
    for path in files:
        for problem in problems_of(path, seen):
            print(f"json_types: {path}: {problem}", file=sys.stderr)
            failures += 1
    if failures:
        sys.exit(1)
    print(f"json_types: {len(files)} files, each valid and typed")


main()
