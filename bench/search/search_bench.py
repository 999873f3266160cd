#!/usr/bin/python3
"""Measures tarnwick-index --search on a tree of 1,000,000 files in 10,000 folders (or
the size given) and prints each ratio beside its aim:

- first results: in headless Chromium from file://, the time from opening the search
  page with a query to its first results and to all of them, with the index in parts
  (as written) against the same index as one file holding every entry (the simple way
  such snapshots are made), each page opened afresh; aim: first results at least 5
  times sooner;
- compactness: the bytes of the index per entry beyond the bytes of the entry's name;
  aim: at most 24;
- writing: the wall and CPU time of `tarnwick-index -r --search` against
  `tarnwick-index -r` on the same tree, when every page is rewritten (the two take
  turns, and their pages differ by the search box) and when nothing changed (each run
  again at once); aim: at most 15% more in both.

The browser's memory (its JavaScript heap once the whole index is in) is printed for
both ways. The tree is made once under /tmp and reused.

    bench/search/search_bench.py [--build FOLDER] [--runs N] [--folders N]
                                 [--files-per-folder N] [--tree PATH] [--query Q]

Needs Debian's chromium, chromium-driver and python3-selenium (scripts/setup.sh).
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

FOLDERS_ABOVE = 100   # 100 folders of (folders / 100) subfolders each hold the files
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--enable-precise-memory-info"]

# Records, in the page itself, when the first results and all of them came: polled on
# every frame and on a short timer, so no round trip to the driver is counted.
WATCH_RESULTS = """
window.tarnwickTimes = {};
(function watch() {
  const search = window.tarnwickSearch;
  if (search && search.results() > 0 && !tarnwickTimes.first) tarnwickTimes.first = performance.now();
  if (search && search.done()) { tarnwickTimes.all = performance.now(); return; }
  setTimeout(watch, 2);
})();
"""


def make_tree(top, folders, files_per_folder):
    if os.path.isdir(top) and os.path.exists(os.path.join(top, ".complete")):
        return
    shutil.rmtree(top, ignore_errors=True)
    number = 0
    for above in range(FOLDERS_ABOVE):
        for below in range(max(folders // FOLDERS_ABOVE, 1)):
            folder = os.path.join(top, f"area {above:03d}", f"set {below:03d}")
            os.makedirs(folder)
            for _ in range(files_per_folder):
                descriptor = os.open(os.path.join(folder, f"doc_{number:07d}.txt"),
                                     os.O_CREAT | os.O_WRONLY, 0o644)
                os.close(descriptor)
                number += 1
    open(os.path.join(top, ".complete"), "w").close()


def timed(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def time_writing(program, top, runs):
    """The runs of each way in two settings: every page rewritten (the ways take turns,
    and each finds the other's pages, which differ by the search box), and nothing
    changed (each way run again at once, only the second run timed)."""
    def run(search):
        return timed([program, "-q", "-r"] + (["--search"] if search else []) + [top])

    rewritten = {False: [], True: []}
    unchanged = {False: [], True: []}
    run(True)  # untimed: the first run writes every page and the whole index afresh
    for _ in range(runs):
        for search in (False, True):
            rewritten[search].append(run(search))
    for round in range(runs):
        for search in ((False, True) if round % 2 == 0 else (True, False)):
            run(search)
            unchanged[search].append(run(search))
    return rewritten, unchanged


def parts_of(top):
    return sorted(name for name in os.listdir(top)
                  if name.startswith("00_index.search.") and name.endswith(".js"))


def single_file_copy(top):
    """The same search page reading the whole index from one file. Both are hidden
    files, which the runs neither index nor list."""
    text = "".join(open(os.path.join(top, name), encoding="utf-8").read()
                   for name in parts_of(top))
    lines = [line for line in text.splitlines() if line.startswith("tarnwickFolder(")]
    with open(os.path.join(top, ".single.search.0.js"), "w", encoding="utf-8") as single:
        single.write("tarnwickParts(1,1);\n" + "\n".join(lines) + "\n")
    page = open(os.path.join(top, "00_index.search.htm"), encoding="utf-8").read()
    page = page.replace('"parts": "00_index.search."', '"parts": ".single.search."')
    with open(os.path.join(top, ".single.search.htm"), "w", encoding="utf-8") as copy:
        copy.write(page)


def index_bytes_per_entry(top):
    entries = 0
    name_bytes = 0
    for folder, _, names in os.walk(top):
        if folder == top:
            continue
        for name in names:
            if name in ("00_index.htm", "logo.gif", "folder.gif", "file.gif"):
                continue
            entries += 1
            name_bytes += len(os.fsencode(name))
    total = sum(os.path.getsize(os.path.join(top, name)) for name in parts_of(top))
    return entries, total, (total - name_bytes) / entries


def browse(browser, url):
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_RESULTS})
    browser.get(url)
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        times = browser.execute_script("return window.tarnwickTimes")
        if times and "all" in times:
            heap = browser.execute_script("return performance.memory.usedJSHeapSize")
            count = browser.execute_script("return tarnwickSearch.results()")
            return times.get("first"), times["all"], heap, count
        time.sleep(0.2)
    raise RuntimeError(f"{url} did not finish searching")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in FLAGS + ["--user-data-dir=" + profile]:
        options.add_argument(flag)
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    browser.set_page_load_timeout(600)
    return browser


def time_browsing(top, query, runs):
    results = {"parts": [], "single": []}
    for _ in range(runs):
        for way, page in (("parts", "00_index.search.htm"), ("single", ".single.search.htm")):
            # A fresh browser each time: nothing of the last page stays in its memory.
            with tempfile.TemporaryDirectory(prefix="tarnwick-bench-chromium-") as profile:
                browser = start_browser(profile)
                try:
                    results[way].append(browse(browser, f"file://{top}/{page}?q={query}"))
                finally:
                    browser.quit()
    return results


def median(values):
    return statistics.median(values)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--folders", type=int, default=10000, help="folders of files")
    parser.add_argument("--files-per-folder", type=int, default=100)
    parser.add_argument("--tree", help="where the tree is made (a folder under /tmp named "
                        "after its size when not given)")
    parser.add_argument("--query", default="777")
    arguments = parser.parse_args()
    program = os.path.join(arguments.build, "bin", "tarnwick-index")
    top = os.path.abspath(arguments.tree or "/tmp/tarnwick-bench-search-"
                          f"{arguments.folders}x{arguments.files_per_folder}")

    started = time.monotonic()
    make_tree(top, arguments.folders, arguments.files_per_folder)
    print(f"tree: {top} ({time.monotonic() - started:.0f} s to make or find)", flush=True)

    rewritten, unchanged = time_writing(program, top, arguments.runs)
    single_file_copy(top)
    entries, total, beyond = index_bytes_per_entry(top)
    browsing = time_browsing(top, arguments.query, arguments.runs)

    added = {}
    for setting, runs in (("every page rewritten", rewritten), ("nothing changed", unchanged)):
        plain_wall, plain_cpu = (median([r[i] for r in runs[False]]) for i in (0, 1))
        search_wall, search_cpu = (median([r[i] for r in runs[True]]) for i in (0, 1))
        print(f"{setting}: tarnwick-index -r wall {plain_wall:.2f} s, cpu {plain_cpu:.2f} s; "
              f"with --search wall {search_wall:.2f} s, cpu {search_cpu:.2f} s "
              f"(medians of {arguments.runs})")
        added[setting] = (search_wall / plain_wall - 1, search_cpu / plain_cpu - 1)
    print(f"index: {len(parts_of(top))} parts, {total} bytes for {entries} entries")
    for way in ("parts", "single"):
        runs = browsing[way]
        print(f"browser, {way:6}: first results {median([r[0] for r in runs]):.0f} ms, all "
              f"{median([r[1] for r in runs]):.0f} ms, JS heap {median([r[2] for r in runs]) / 2**20:.0f} MiB, "
              f"{runs[0][3]} results")
    first_ratio = median([r[0] for r in browsing["single"]]) / median([r[0] for r in browsing["parts"]])
    all_ratio = median([r[1] for r in browsing["single"]]) / median([r[1] for r in browsing["parts"]])
    print()
    print(f"first results, single file / parts: {first_ratio:.1f}x sooner   (aim: at least 5x)")
    print(f"all results, single file / parts:   {all_ratio:.2f}x             (for comparison)")
    print(f"index bytes per entry beyond the name: {beyond:.1f}   (aim: at most 24)")
    for setting, (wall, cpu) in added.items():
        print(f"writing the index adds, {setting}: wall {100 * wall:+.1f}%, cpu {100 * cpu:+.1f}%"
              f"   (aim: at most +15%)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
