#!/usr/bin/env python3
"""The README's command lines, as a newcomer meets them.

    readme_test.py names SOURCE_DIR
        Quick: the README names the source of every manual page, every script it names
        exists, and every line that the steps below leave out still stands in it.

    readme_test.py steps SOURCE_DIR WORK_DIR
        Long: runs the README's command lines in the order it gives them, in a fresh copy
        of the source (the files git has, as a clone has them) made in WORK_DIR, with a
        home folder of its own holding small example trees. Each line runs as written,
        through bash, from the copy's top folder; it must end with status 0. Only these
        stand in for what a test must not touch: `sudo` (it checks the package files that
        `apt-get install` is given, and installs nothing), DESTDIR for `cmake --install`
        (the installed programs then come first on PATH, for the lines that use them),
        and the places /srv/www and /tmp/, taken for folders of the test's own.
        `bash scripts/start.sh` runs on an X server of the test's own (Xvfb) until the
        main window shows the folder it was started in; then it is stopped. An inline
        `build/bin/...` must be a program by the time the README names it. A few lines
        are not run, each for the reason given in HOW.

Prints each line with the seconds it took; exits 1 on the first that fails, with its
output."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

# How a line is run, when not as written; the first pattern that matches counts.
HOW = [
    (r"^bash scripts/start\.sh\b", "window",
     "starts the window on the test's own X server, until it shows its folder"),
    (r"^bash scripts/test\.sh\b", "skip", "it runs this very test"),
    (r"^bash scripts/fuzz\.sh\b", "skip",
     "ten minutes for each fuzz target; scripts/test.sh runs each for a few seconds"),
    (r"^(systemctl|journalctl) --user\b", "skip",
     "it would start a service in the session of the user who runs the tests"),
    (r"^#!", "skip", "a job script for sbatch: the slurm_array test runs it on a cluster "
                     "of its own"),
]

# A line may take this long: the first ones build the programs, on a busy machine.
PATIENCE = 3600


class Failure(Exception):
    pass


def readme_items(readme):
    """The README's command lines and built programs, in order: ("command", text) for
    each line of an ```sh block and each inline `bash ...` or `cmake ...`; ("script",
    text) for an ```sh block that is a script (it starts with "#!"); ("built", path) for
    an inline `build/bin/...`."""
    items = []
    block = None
    for line in readme.splitlines():
        if block is not None:
            if line.startswith("```"):
                if block and block[0].startswith("#!"):
                    items.append(("script", "\n".join(block)))
                else:
                    items.extend(("command", text) for text in block
                                 if text.strip() and not text.startswith("#"))
                block = None
            else:
                block.append(line)
        elif line.startswith("```sh"):
            block = []
        else:
            for span in re.findall(r"`([^`]+)`", line):
                if re.match(r"(bash|cmake) ", span):
                    items.append(("command", span))
                elif re.fullmatch(r"build/bin/\S+", span):
                    items.append(("built", span))
    return items


def how(item_kind, text):
    if item_kind == "built":
        return "built", ""
    for pattern, way, reason in HOW:
        if re.match(pattern, text):
            return way, reason
    if item_kind == "script":
        raise Failure("the README holds a script that the test does not know how to run:\n"
                      + text)
    return "run", ""


def check_names(source):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    faults = []
    for page in tracked_files(source):
        if re.fullmatch(r"[^/]+/[^/]+\.[1-8]", page) and page not in readme:
            faults.append(f"the README does not say where the manual page {page} lives")
    for script in sorted(set(re.findall(r"\bscripts/[\w./-]*[\w/]", readme))):
        if not os.path.exists(os.path.join(source, script)):
            faults.append(f"the README names {script}, which is not there")
    items = readme_items(readme)
    for pattern, _, reason in HOW:
        if not any(re.match(pattern, text) for kind, text in items if kind != "built"):
            faults.append(f"no line of the README matches {pattern!r} any more ({reason})")
    for kind, text in items:
        how(kind, text)
    if not any(how(kind, text)[0] == "run" for kind, text in items):
        faults.append("the README gives no command line that the test runs")
    return faults


def tracked_files(source):
    """The files a clone of the source holds: those git has, and new ones not ignored;
    in a source that is no git checkout, every file outside the build folders."""
    try:
        listing = subprocess.run(
            ["git", "-C", source, "ls-files", "-z", "--cached", "--others",
             "--exclude-standard"], capture_output=True, check=True).stdout
        return sorted({name.decode() for name in listing.split(b"\0") if name})
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, subfolders, files in os.walk(source):
            subfolders[:] = [name for name in subfolders
                             if name != ".git" and not (folder == source and
                                                        name.startswith("build"))]
            names.extend(os.path.relpath(os.path.join(folder, name), source) for name in files)
        return sorted(names)


def copy_source(source, copy):
    for name in tracked_files(source):
        origin = os.path.join(source, name)
        if not os.path.lexists(origin):
            continue  # removed from the working tree, and so from the next commit
        target = os.path.join(copy, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.islink(origin):
            os.symlink(os.readlink(origin), target)
        else:
            shutil.copy2(origin, target)


def write_program(path, text):
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, 0o755)


def make_examples(home, places):
    """The folders the lines work on: an archive, a source tree with what its line
    leaves out, and a site with a name that its grep looks for."""
    files = {
        os.path.join(home, "archive"): ["2024/旅程表.txt", "2024/写真/IMG_0001.jpg", "memo.txt"],
        os.path.join(home, "src"): ["main.cpp", "cache.tmp", "build/main.o", "docs/guide.md"],
        places["/srv/www"]: ["写真/IMG_0002.jpg", "about.txt", "docs/2024/report.pdf"],
    }
    for top, names in files.items():
        for name in names:
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(name + "\n")


class Steps:
    def __init__(self, scratch):
        self.scratch = scratch
        self.clone = os.path.join(scratch, "tarnwick")
        self.home = os.path.join(scratch, "home")
        self.stage = os.path.join(scratch, "stage")
        self.stand_ins = os.path.join(scratch, "stand-ins")
        self.places = {"/srv/www": os.path.join(scratch, "srv/www"),
                       "/tmp/": os.path.join(scratch, "tmp") + "/"}
        for folder in (self.clone, self.home, self.stand_ins, self.places["/tmp/"]):
            os.makedirs(folder, exist_ok=True)
        environment = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DESTDIR", "MAKEFLAGS"):
            environment.pop(name, None)
        environment["HOME"] = self.home
        environment["TMPDIR"] = self.places["/tmp/"]
        environment["PATH"] = ":".join([self.stand_ins,
                                        os.path.join(self.stage, "usr/local/bin"),
                                        environment.get("PATH", "/usr/bin:/bin")])
        # The window's settings stay in the test's home, the rest of Qt on no display.
        environment["QT_QPA_PLATFORM"] = "offscreen"
        self.environment = environment
        write_program(os.path.join(self.stand_ins, "sudo"), """#!/bin/sh
# Stands in for sudo: installs nothing on the machine that runs the tests. It takes only
# "apt-get install" of package files, and checks that each is a Debian package.
if [ "$1" != apt-get ] || [ "$2" != install ] || [ $# -lt 3 ]; then
    echo "sudo stand-in: will not run: $*" >&2
    exit 1
fi
shift 2
for package in "$@"; do
    case $package in
        ./*.deb | /*.deb) ;;
        *) echo "sudo stand-in: $package is not a package file" >&2; exit 1 ;;
    esac
    dpkg-deb --field "$package" Package Version || exit 1
done
""")

    def run(self, line, environment):
        started = time.monotonic()
        log = os.path.join(self.scratch, "line.log")
        with open(log, "wb") as output:
            process = subprocess.Popen(["bash", "-c", line], cwd=self.clone, env=environment,
                                       stdout=output, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        try:
            status = process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            # The line's own process group: the build or program it started with it.
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise Failure(f"it did not end within {PATIENCE} s:\n{tail(log)}")
        if status != 0:
            raise Failure(f"exit status {status}:\n{tail(log)}")
        return time.monotonic() - started

    def line(self, text):
        # In one pass: a stand-in may itself hold a place (a clone under /tmp/).
        text = re.sub("|".join(map(re.escape, self.places)),
                      lambda match: self.places[match.group(0)], text)
        environment = dict(self.environment)
        if text.startswith("cmake --install"):
            environment["DESTDIR"] = self.stage
        return self.run(text, environment)

    def window(self, text):
        """Runs the line on a display of its own until the main window shows the folder
        it was started in; stops it, and the X server, by their process ids."""
        started = time.monotonic()
        log = os.path.join(self.scratch, "window.log")
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "-screen", "0",
             "1024x768x24"], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        program = None
        try:
            with os.fdopen(read_end) as display_number:
                number = display_number.readline().strip()
            if not number:
                raise Failure("Xvfb did not start")
            environment = dict(self.environment)
            environment["DISPLAY"] = ":" + number
            environment["QT_QPA_PLATFORM"] = "xcb"
            environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
            with open(log, "wb") as output:
                program = subprocess.Popen(["bash", "-c", text], cwd=self.clone,
                                           env=environment, stdout=output,
                                           stderr=subprocess.STDOUT, start_new_session=True)
            captions = {"Tarnwick " + self.clone, "TARNWICK ～" + self.clone}
            deadline = time.monotonic() + PATIENCE
            while not captions & self.window_names(environment):
                if program.poll() is not None:
                    raise Failure(f"it ended with status {program.returncode} before its "
                                  f"window showed {self.clone}:\n{tail(log)}")
                if time.monotonic() > deadline:
                    raise Failure(f"no window showed {self.clone}:\n{tail(log)}")
                time.sleep(0.5)
            # start.sh hands its process over to the program.
            if os.path.realpath(f"/proc/{program.pid}/exe") != os.path.join(
                    self.clone, "build/bin/tarnwick"):
                raise Failure("the window is not the program built in build/bin")
            return time.monotonic() - started
        finally:
            for process in (program, xvfb):
                if process is not None and process.poll() is None:
                    if process is program:
                        os.killpg(process.pid, signal.SIGTERM)
                    else:
                        process.terminate()
                    try:
                        process.wait(timeout=30)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()

    @staticmethod
    def window_names(environment):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                               env=environment, capture_output=True, text=True)
        names = set()
        for window in found.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], env=environment,
                                  capture_output=True, text=True)
            names.add(name.stdout.rstrip("\n"))
        return names

    def built(self, path):
        full = os.path.join(self.clone, path)
        if not (os.path.isfile(full) and os.stat(full).st_mode & stat.S_IXUSR):
            raise Failure(f"{path} is no program at this point of the README")
        return 0.0


def tail(path):
    with open(path, "rb") as file:
        return file.read()[-6000:].decode(errors="replace")


def run_steps(source, work):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        items = readme_items(file.read())
    os.makedirs(work, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="readme-", dir=work)
    try:
        steps = Steps(scratch)
        copy_source(source, steps.clone)
        make_examples(steps.home, steps.places)
        for kind, text in items:
            way, reason = how(kind, text)
            shown = text.splitlines()[0]
            if way == "skip":
                print(f"not run: {shown}: {reason}", flush=True)
                continue
            try:
                seconds = {"run": steps.line, "window": steps.window,
                           "built": steps.built}[way](text)
            except Failure as error:
                print(f"FAIL: {shown}: {error}", flush=True)
                return 1
            print(f"{seconds:7.1f} s  {shown}", flush=True)
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "names":
        try:
            faults = check_names(sys.argv[2])
        except Failure as error:
            faults = [str(error)]
        for fault in faults:
            print("FAIL:", fault)
        return 1 if faults else 0
    if len(sys.argv) == 4 and sys.argv[1] == "steps":
        return run_steps(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
