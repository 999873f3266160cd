#!/usr/bin/env python3
"""The keyboard comes back to the main window after the page's dialogs close, under a
real X server (Xvfb) with a real window manager (openbox), driven by real key presses
(xdotool): LIST作成 (Ctrl+L), GO! (Enter), Save (Tab, Enter), then Ctrl+B, twenty times
in a row. Each Ctrl+B must reach the main window, which starts the browser: here a
stand-in xdg-open that records each start.

    focus_under_openbox.py TARNWICK_PROGRAM [ROUNDS]

Starts Xvfb and openbox itself and stops them, and the program, by process id, also
when a step fails."""

import os
import signal
import subprocess
import sys
import tempfile
import time

PATIENCE = 30  # seconds for any one state; only a fault takes that long
MAIN_CAPTIONS = ("TARNWICK ", "Tarnwick ")
TITLE_CAPTION = "Folder List Title"
PREVIEW_CAPTION = "Folder List :HTML Source"


class Failure(Exception):
    pass


def wait_for(condition, what):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise Failure("waited in vain for " + what)


class Session:
    """The X server, the window manager and the program, each stopped by its pid."""

    def __init__(self, program, folder):
        self.processes = []
        self.environment = None
        self.program = program
        self.folder = folder

    def start_x(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "-screen", "0",
             "1024x768x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            number = display_number.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        environment = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORMTHEME",
                     "SESSION_MANAGER"):
            environment.pop(name, None)
        environment["DISPLAY"] = ":" + number
        environment["QT_QPA_PLATFORM"] = "xcb"
        # No session bus: nothing may be started on one, nor found from outside.
        environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
        self.environment = environment
        self.processes.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=environment,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in self.run(["xprop", "-root",
                                                   "_NET_SUPPORTING_WM_CHECK"]),
                 "openbox to manage the screen")

    def start_program(self, bin_folder, config_folder):
        environment = dict(self.environment)
        environment["PATH"] = bin_folder + ":" + environment.get("PATH", "/usr/bin:/bin")
        environment["XDG_CONFIG_HOME"] = config_folder
        self.processes.append(subprocess.Popen(
            [self.program, self.folder], cwd=self.folder, env=environment,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def run(self, arguments):
        done = subprocess.run(arguments, env=self.environment, capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else ""

    def active_caption(self):
        return self.run(["xdotool", "getactivewindow", "getwindowname"])

    def press(self, keys):
        subprocess.run(["xdotool", "key", keys], env=self.environment, check=True)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory(prefix="tarnwick-focus-") as root:
        folder = os.path.join(root, "pages")
        bin_folder = os.path.join(root, "bin")
        record = os.path.join(root, "browser-starts")
        for made in (folder, os.path.join(folder, "sub"), bin_folder, os.path.join(root, "config")):
            os.makedirs(made)
        with open(os.path.join(folder, "note.txt"), "w") as note:
            note.write("n")
        browser = os.path.join(bin_folder, "xdg-open")
        with open(browser, "w") as stand_in:
            stand_in.write('#!/bin/sh\nprintf "%s\\n" "$*" >> "' + record + '"\n')
        os.chmod(browser, 0o755)

        def browser_starts():
            try:
                with open(record) as lines:
                    return len(lines.readlines())
            except FileNotFoundError:
                return 0

        session = Session(program, folder)
        try:
            session.start_x()
            session.start_program(bin_folder, os.path.join(root, "config"))
            for round_number in range(1, rounds + 1):
                step = "round %d: " % round_number
                wait_for(lambda: session.active_caption().startswith(MAIN_CAPTIONS),
                         step + "the main window to be active")
                session.press("ctrl+l")
                wait_for(lambda: session.active_caption() == TITLE_CAPTION,
                         step + "the title dialog")
                session.press("Return")
                wait_for(lambda: session.active_caption() == PREVIEW_CAPTION,
                         step + "the preview")
                session.press("Tab")
                session.press("Return")
                wait_for(lambda: session.active_caption().startswith(MAIN_CAPTIONS),
                         step + "the main window to be active again after Save")
                session.press("ctrl+b")
                wait_for(lambda: browser_starts() == round_number,
                         step + "Ctrl+B to reach the main window")
            if not os.path.exists(os.path.join(folder, "00_index.htm")):
                raise Failure("Save wrote no page")
        except Failure as failure:
            print("FAILED:", failure, "(active window: %r)" % session.active_caption())
            return 1
        finally:
            session.stop()
    print("the main window had the keyboard back after each of %d Saves" % rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
