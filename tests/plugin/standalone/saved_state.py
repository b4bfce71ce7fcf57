#!/usr/bin/env python3
"""Writes the plug-in state a JUCE standalone program saved ("filterState" in
its settings file) as the bytes getStateInformation made, for
vessik-render --state.

    saved_state.py SETTINGS OUT

Exits 1 when the file holds no such state."""
import sys
import xml.etree.ElementTree as ElementTree

# JUCE's MemoryBlock::toBase64Encoding: "<size>.<characters>", six bits per
# character from this table, least significant bits first.
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    size, _, characters = text.partition(".")
    value = 0
    for i, c in enumerate(characters):
        value |= TABLE.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def main():
    settings, out = sys.argv[1], sys.argv[2]
    for element in ElementTree.parse(settings).getroot().iter("VALUE"):
        if element.get("name") == "filterState" and element.get("val"):
            with open(out, "wb") as f:
                f.write(decode(element.get("val")))
            return 0
    print(f"no saved state in {settings}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
