#!/usr/bin/env python3
"""Runs tarnwick-index the way overlapping jobs and hostile users run it, many times
over, and prints each count and figure beside its aim. Too long for the test suite,
which keeps a short version of each case (tests/cli/attack_test.cpp).

- at-once: 8 runs of `-r` at once on one tree, ROUNDS rounds (default 200), every page
  changing every round; every run must succeed with nothing on standard error, and the
  pages must be those of the last run. LATE_LOCK=path preloads the test shim that makes
  every writer's lock come late.
- watch: a `--watch -r` on the tree while two loops of `-r` run on it (ROUNDS/10 runs
  each) and files change; every run succeeds and the watch reports no failure.
- exchange: another user's folder exchanged with a link to it (renameat2 with
  RENAME_EXCHANGE) as fast as it goes while `--dry-run -r` runs, ROUNDS/2 runs: none may
  fail, none may list the folder twice.
- check: `--check -r` of a tree whose page is a sparse file of 4 GiB: its peak memory
  (aim: under 64 MB) and time.

    bench/cli/stress_runs_at_once.py  (BUILD=folder ROUNDS=n CASES="at-once watch
                                       exchange check" LATE_LOCK=path)
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.environ.get("BUILD", os.path.join(root, "build"))
program = os.path.join(build, "bin", "tarnwick-index")
rounds = int(os.environ.get("ROUNDS", "200"))
cases = os.environ.get("CASES", "at-once watch exchange check").split()
late_lock = os.environ.get("LATE_LOCK", "")


def run(arguments, **kwargs):
    environment = dict(os.environ)
    if late_lock:
        environment["LD_PRELOAD"] = late_lock
    return subprocess.Popen([program] + arguments, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=environment, **kwargs)


def make_tree(top, folders=6, files=20):
    paths = [top] + [os.path.join(top, "folder %d" % i) for i in range(folders - 1)]
    for path in paths:
        os.makedirs(path, exist_ok=True)
        for j in range(files):
            with open(os.path.join(path, "file %d.txt" % j), "w") as f:
                f.write("x")
    return paths


def report(name, failures, total, aim="0"):
    print("%-9s %d of %d runs failed (aim: %s)" % (name, failures, total, aim))


def at_once(work):
    top = os.path.join(work, "at-once")
    paths = make_tree(top)
    failures = 0
    for round_ in range(1, rounds + 1):
        for path in paths:
            with open(os.path.join(path, "notes.txt"), "w") as f:
                f.write("x" * (round_ * 10))
        runs = [run(["-q", "-r", "-j", "1" if i % 2 == 0 else "4", top]) for i in range(8)]
        for one in runs:
            out, err = one.communicate(timeout=300)
            if one.returncode != 0 or err:
                failures += 1
                print("  round %d: %s" % (round_, err.decode(errors="replace").strip()))
    stale = 0
    for path in paths:
        page = subprocess.run([program, "--stdout", path], capture_output=True).stdout
        with open(os.path.join(path, "00_index.htm"), "rb") as f:
            if f.read() != page:
                stale += 1
    report("at-once", failures, rounds * 8)
    print("          %d of %d pages not those of the last run (aim: 0)" % (stale, len(paths)))


def watch(work):
    top = os.path.join(work, "watch")
    paths = make_tree(top)
    watcher = run(["--watch", "-r", top])
    errors = []
    reader = threading.Thread(target=lambda: errors.append(watcher.stderr.read()))
    reader.start()
    time.sleep(1)
    loops = max(1, rounds // 10)
    failures = [0, 0]

    def loop(index):
        for i in range(loops):
            one = run(["-q", "-r", top])
            _, err = one.communicate(timeout=300)
            if one.returncode != 0 or err:
                failures[index] += 1
                print("  -r loop %d: %s" % (index, err.decode(errors="replace").strip()))

    loopers = [threading.Thread(target=loop, args=(i,)) for i in range(2)]
    for looper in loopers:
        looper.start()
    changes = 0
    while any(looper.is_alive() for looper in loopers):
        with open(os.path.join(paths[changes % len(paths)], "changing.txt"), "w") as f:
            f.write("x" * changes)
        changes += 1
        time.sleep(0.05)
    for looper in loopers:
        looper.join()
    watcher.send_signal(signal.SIGTERM)
    watcher.wait(timeout=120)
    reader.join()
    failed_lines = [line for line in errors[0].decode(errors="replace").splitlines()
                    if line.startswith("tarnwick-index:")]
    report("watch", sum(failures), 2 * loops)
    print("          the watch: exit %d, %d failure lines, %d changes (aim: 0, 0)"
          % (watcher.returncode, len(failed_lines), changes))
    for line in failed_lines[:5]:
        print("  " + line)


def exchange(work):
    top = os.path.join(work, "exchange")
    os.makedirs(os.path.join(top, "u", "a", "deep"))
    os.symlink("a", os.path.join(top, "u", "b"))
    for folder, _, files in os.walk(os.path.join(top, "u")):
        os.lchown(folder, 65534, 65534)
    os.lchown(os.path.join(top, "u", "b"), 65534, 65534)
    libc = ctypes.CDLL(None, use_errno=True)
    at_fdcwd, rename_exchange = -100, 2
    a = os.path.join(top, "u", "a").encode()
    b = os.path.join(top, "u", "b").encode()
    stop = threading.Event()
    swaps = [0]

    def swapper():
        while not stop.is_set():
            libc.renameat2(at_fdcwd, a, at_fdcwd, b, rename_exchange)
            swaps[0] += 1

    thread = threading.Thread(target=swapper)
    thread.start()
    total = max(1, rounds // 2)
    failures = twice = 0
    started = time.monotonic()
    for _ in range(total):
        one = run(["--dry-run", "-r", "-q", top])
        out, err = one.communicate(timeout=300)
        if one.returncode != 0:
            failures += 1
            print("  " + err.decode(errors="replace").strip())
        listed = out.decode(errors="replace").splitlines()
        if any(line.endswith("/u/a") for line in listed) and any(
                line.endswith("/u/b") for line in listed):
            twice += 1
    stop.set()
    thread.join()
    report("exchange", failures, total)
    print("          %d of %d listed the folder under both names (aim: 0); %.0f swaps a second"
          % (twice, total, swaps[0] / (time.monotonic() - started)))


def check(work):
    top = os.path.join(work, "check")
    os.makedirs(os.path.join(top, "u"))
    subprocess.run([program, "-q", "-r", top], check=True)
    page = os.path.join(top, "u", "00_index.htm")
    with open(page, "w") as f:
        f.write('<html>\r\n<head>\r\n<meta name="GENERATOR" content="Tarnwick version 0.5">\r\n'
                '<a href="gone.txt">gone</a>\r\n')
    os.truncate(page, 4 << 30)
    started = time.monotonic()
    # GNU time gives the peak memory of this one run (its "maximum resident set size").
    one = subprocess.run(["/usr/bin/time", "-f", "%M", program, "--check", "-r", top],
                         capture_output=True, timeout=600)
    seconds = time.monotonic() - started
    peak_kb = int(one.stderr.decode().strip().splitlines()[-1])
    said = b"is larger than any page" in one.stdout
    print("check     a 4 GiB page: peak memory %.1f MB (aim: under 64), %.2f s, exit %d "
          "(aim: 1), oversized page reported: %s"
          % (peak_kb / 1024, seconds, one.returncode, "yes" if said else "no"))


def main():
    if not os.access(program, os.X_OK):
        sys.exit("no program at " + program + " (BUILD=folder)")
    work = tempfile.mkdtemp(prefix="tarnwick-stress-")
    try:
        for case in cases:
            {"at-once": at_once, "watch": watch, "exchange": exchange, "check": check}[case](work)
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
