#!/usr/bin/env python3
"""Sums the sections a GNU ld link map places in the image by the input file they come from.

    python3 scripts/link-map-sizes.py build/release/veyra.map [COUNT]

Prints the total and the COUNT (default 15) largest inputs: an object file of the build, or an
archive member such as libstdc++.a(string-inst.o). Sections dropped by --gc-sections are not in
the map's memory map, so they do not count; debug sections are left out (the release is stripped).
"""
import collections
import re
import sys

# " .text  0x0000000140001000  0x1a0 path/to/input.o"; a long section name stands on a line of
# its own and the address, size and input follow on the next.
PLACED = re.compile(r"^ (\.\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")


def sizes_by_input(lines):
    sizes = collections.Counter()
    in_memory_map = False
    for index, line in enumerate(lines):
        if line.startswith("Linker script and memory map"):
            in_memory_map = True
            continue
        match = PLACED.match(line) if in_memory_map else None
        if not match:
            continue
        section = match.group(1) or lines[index - 1].strip()
        if section.startswith(".debug"):
            continue
        sizes[re.sub(r".*/", "", match.group(3))] += int(match.group(2), 16)
    return sizes


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with open(sys.argv[1], encoding="utf-8", errors="replace") as map_file:
        sizes = sizes_by_input(map_file.read().split("\n"))
    print(f"{sum(sizes.values()):>9}  all inputs (before alignment and headers)")
    for name, size in sizes.most_common(count):
        print(f"{size:>9}  {name}")


if __name__ == "__main__":
    main()
