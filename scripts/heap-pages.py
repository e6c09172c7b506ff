#!/usr/bin/env python3
"""What keeps the heap's pages resident, from the reports of a soak run with HEAP_PAGES set.

    scripts/heap-pages.py PREFIX [how many]

Reads PREFIX.warm-up and PREFIX.end (written by the heap pages library) and prints, for the
places that made the blocks, the kB of sparsely used resident pages charged to them after the
warm-up and at the end, and how much of the latter was made since the warm-up. A place is the
first call on the way to the allocator that is not itself a general allocation routine.
"""
import re
import subprocess
import sys
from collections import defaultdict

# Calls that only pass an allocation on: the place is the first frame that is none of these.
PASSING_ON = re.compile(
    r"^(\?|operator new|malloc|calloc|realloc|__libc|__strdup|strdup|g_malloc|g_realloc|g_slice|"
    r"QArrayData::|QByteArray::QByteArray|QByteArray::reallocData|QString::QString|QString::reallocData|"
    r"QListData|QHashPrivate|QArrayDataPointer|QtPrivate::Q\w*ArrayOps|QImageData::create|QImage::QImage|"
    r"std::|__gnu_cxx::|qMalloc|qRealloc|QVarLengthArray)")

names = {}


def symbol(module, offset, name):
    key = (module, offset)
    if key in names:
        return names[key]
    found = None
    if name == "?" and not module.endswith(".so") and ".so." not in module:
        # The program's own frames: its symbols and lines come from its debug information.
        result = subprocess.run(["addr2line", "-f", "-C", "-e", module, hex(int(offset, 16) - 1)],
                                capture_output=True, text=True)
        first = result.stdout.split("\n")[0]
        if first and first != "??":
            found = first
    elif name != "?":
        result = subprocess.run(["c++filt", name], capture_output=True, text=True)
        found = re.sub(r"\(.*", "", result.stdout.strip())
    names[key] = found or f"{module.rsplit('/', 1)[-1]}+{offset}"
    return names[key]


def read(path):
    header = ""
    places = defaultdict(lambda: [0.0, 0.0, ""])
    with open(path) as report:
        stack = None
        frames = []

        def close():
            if stack is None:
                return
            named = [symbol(*frame) for frame in frames]
            place = next((n for n in named if not PASSING_ON.search(n)), named[0] if named else "?")
            entry = places[place]
            entry[0] += stack[0]
            entry[1] += stack[1]
            if not entry[2]:
                entry[2] = " < ".join(named[:7])

        for line in report:
            if line.startswith("heap "):
                header = line.strip()
            elif line.startswith("stack "):
                close()
                fields = line.split()
                stack = (float(fields[2]) / 1024, float(fields[4]) / 1024)
                frames = []
            elif line.startswith("  frame "):
                _, module, offset, name = line.split(None, 3)
                frames.append((module, offset, name.strip()))
        close()
    return header, places


def main():
    prefix = sys.argv[1]
    shown = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    warm_header, warm = read(prefix + ".warm-up")
    end_header, end = read(prefix + ".end")
    print("after the warm-up:", warm_header)
    print("at the end:       ", end_header)
    print(f"{'warm-up':>8} {'end':>8} {'made since':>10}  kB of sparse pages, by the place that made their blocks")
    order = sorted(set(warm) | set(end), key=lambda p: -max(end.get(p, [0])[0], warm.get(p, [0])[0]))
    for place in order[:shown]:
        w = warm.get(place, [0, 0, ""])
        e = end.get(place, [0, 0, ""])
        print(f"{w[0]:8.0f} {e[0]:8.0f} {e[1]:10.0f}  {place[:100]}")
        print(f"{'':29}{(e[2] or w[2])[:160]}")
    print(f"{sum(v[0] for v in warm.values()):8.0f} {sum(v[0] for v in end.values()):8.0f} "
          f"{sum(v[1] for v in end.values()):10.0f}  in all (the report's first 200 stacks)")


if __name__ == "__main__":
    main()
