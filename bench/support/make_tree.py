#!/usr/bin/env python3
"""Makes a benchmark tree: PARTS folders "part I", each with SECTIONS subfolders
"section J", and FILES files "file K.dat" in every one of them (the parts included).
The files are sparse, none empty, of varied sizes and dated over 1990 to 2024, as an
archive's are. The tree is made beside ROOT and moved into place when complete, so an
interrupted run leaves no half tree at ROOT.

    make_tree.py ROOT PARTS SECTIONS FILES
"""
import os
import shutil
import sys
import time


def main():
    root, parts, sections, files = sys.argv[1], *map(int, sys.argv[2:5])
    building = root + ".new"
    shutil.rmtree(building, ignore_errors=True)
    batch = 0
    for i in range(parts):
        for j in range(-1, sections):
            folder = os.path.join(building, f"part {i}")
            if j >= 0:
                folder = os.path.join(folder, f"section {j}")
            os.makedirs(folder)
            batch += 1
            # A date within real years, every month and day; one size per folder.
            stamp = time.mktime((1990 + batch % 35, batch % 12 + 1, batch % 28 + 1,
                                 12, batch % 60, 0, 0, 0, -1))
            size = (i * 7919 + (j + 1) * 104729) % 3000000 + 1
            for k in range(files):
                name = os.path.join(folder, f"file {k}.dat")
                descriptor = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                os.ftruncate(descriptor, size + k)
                os.utime(descriptor, (stamp, stamp))
                os.close(descriptor)
    open(os.path.join(building, ".complete"), "w").close()
    os.rename(building, root)


if __name__ == "__main__":
    main()
