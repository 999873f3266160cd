"""A desktop of the test's own for the real program: an X server (Xvfb), a session bus, the
accessibility bus that screen readers use (at-spi-bus-launcher with its registry), and a
window manager (openbox). Everything is started here and stopped by its process id,
children the services started included, also when a test fails.

The program runs in a world of the test's own: a start folder, stand-in programs first
on PATH (xdg-open, the editor), and its settings in a temporary folder."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PATIENCE = 60  # seconds for any one state; only a fault takes that long


class Failure(Exception):
    pass


def wait_for(condition, what, patience=PATIENCE):
    deadline = time.monotonic() + patience
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("waited in vain for " + what)
        time.sleep(0.05)


def expect_clean_exit(process, what):
    """Waits for the program to end after `what`, and requires its status to be 0."""
    try:
        code = process.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end the program" % what)
    if code != 0:
        raise Failure("the program ended with status %d" % code)


def run_test(run, done):
    """A test script's main: runs `run(program)` with the program named first on the
    command line, then prints `done`, or FAILED and why; gives the exit status."""
    try:
        run(sys.argv[1])
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    print(done)
    return 0


def children_of(pid):
    """The process ids that `pid` started and that still run, their own children first."""
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as listed:
                for child in listed.read().split():
                    found.extend(children_of(int(child)))
                    found.append(int(child))
        except OSError:
            pass
    return found


def write_program(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, 0o755)


class Desktop:
    """Use as a context manager; stop() runs on the way out whatever happened."""

    def __init__(self, program, scale=None, accessibility=True, window_manager=True):
        self.program = os.path.abspath(program)
        self.scale = scale
        self.accessibility = accessibility
        self.window_manager = window_manager
        self.processes = []
        self.environment = None
        self.root = tempfile.mkdtemp(prefix="tarnwick-desktop-")
        self.folder = os.path.join(self.root, "pages")
        self.bin = os.path.join(self.root, "bin")
        self.config = os.path.join(self.root, "config")
        self.program_process = None

    def __enter__(self):
        try:
            self._make_world()
            self._start_x()
            if self.accessibility:
                self._start_buses()
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *failure):
        self.stop()
        return False

    # The start folder holds a subfolder and a file; the stand-ins record each start
    # in a file named after them, one line per start: working folder, then arguments.
    def _make_world(self):
        for made in (os.path.join(self.folder, "sub"), self.bin, self.config):
            os.makedirs(made)
        with open(os.path.join(self.folder, "note.txt"), "w") as note:
            note.write("n")
        for name in ("xdg-open", "notepad"):
            record = self.record_of(name)
            write_program(os.path.join(self.bin, name),
                          '#!/bin/sh\nprintf "%s %s\\n" "$PWD" "$*" >> "' + record + '"\n')

    def record_of(self, name):
        return os.path.join(self.root, name + ".starts")

    def starts_of(self, name):
        try:
            with open(self.record_of(name)) as lines:
                return lines.read().splitlines()
        except FileNotFoundError:
            return []

    def _start(self, arguments, environment=None, **options):
        process = subprocess.Popen(arguments, env=environment or self.environment,
                                   stdin=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def _start_telling(self, arguments_for, what):
        """Starts a program that writes one line (its display, its address) to the pipe
        whose number it is given, and returns that line."""
        read_end, write_end = os.pipe()
        try:
            self._start(arguments_for(write_end), pass_fds=(write_end,),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        with os.fdopen(read_end) as told:
            line = told.readline().strip()
        if not line:
            raise Failure(what + " did not start")
        return line

    def _start_x(self):
        # Without -noreset the server starts over whenever its last client leaves (the bus
        # launcher sets its root window property and goes), and a client that connects
        # meanwhile is refused.
        number = self._start_telling(
            lambda pipe: ["Xvfb", "-displayfd", str(pipe), "-nolisten", "tcp", "-noreset",
                          "-screen", "0", "1600x1200x24"], "Xvfb")
        environment = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "AT_SPI_BUS_ADDRESS",
                     "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_RUNTIME_DIR"):
            environment.pop(name, None)
        environment["DISPLAY"] = ":" + number
        environment["QT_QPA_PLATFORM"] = "xcb"
        environment["LANG"] = "C.UTF-8"
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        environment["XDG_RUNTIME_DIR"] = runtime
        # No bus unless this desktop starts one: nothing may be found from outside.
        environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
        self.environment = environment

    def _start_buses(self):
        bus = self._start_telling(
            lambda pipe: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--print-address=%d" % pipe], "the session bus")
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = bus
        # The launcher owns org.a11y.Bus on the session bus and starts the accessibility
        # bus, where the registry is started on demand.
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "unix:" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"]), "the accessibility bus")

    def _start_window_manager(self):
        log_path = os.path.join(self.root, "openbox.log")
        with open(log_path, "ab") as log:
            openbox = self._start(["openbox", "--sm-disable"], stdout=log, stderr=log)
        try:
            wait_for(lambda: openbox.poll() is not None or "window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), "openbox to manage the screen")
        except Failure:
            with open(log_path, errors="replace") as log:
                raise Failure("openbox did not manage the screen: " + log.read()[-500:])
        if openbox.poll() is not None:
            with open(log_path, errors="replace") as log:
                raise Failure("openbox ended: " + log.read()[-500:])

    def start_program(self, *arguments):
        environment = dict(self.environment)
        environment["PATH"] = self.bin + ":" + environment.get("PATH", "/usr/bin:/bin")
        environment["XDG_CONFIG_HOME"] = self.config
        if self.accessibility:
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        if self.scale is not None:
            environment["QT_SCALE_FACTOR"] = str(self.scale)
        self.program_process = self._start([self.program] + list(arguments or [self.folder]),
                                           environment=environment, cwd=self.folder,
                                           stdout=subprocess.DEVNULL, stderr=self._log())
        return self.program_process

    def _log(self):
        return open(os.path.join(self.root, "program.log"), "ab")

    def program_log(self):
        try:
            with open(os.path.join(self.root, "program.log"), errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def run(self, arguments):
        done = subprocess.run(arguments, env=self.environment, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        return done.stdout.strip() if done.returncode == 0 else ""

    def active_caption(self):
        return self.run(["xdotool", "getactivewindow", "getwindowname"])

    def press(self, keys):
        """Real key presses through the X server, as a keyboard makes them."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.environment,
                       check=True, stdin=subprocess.DEVNULL)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.environment,
                       check=True, stdin=subprocess.DEVNULL)

    def stop(self):
        # Whatever the services started (the accessibility bus's own daemon, the
        # registry) goes first, then the services themselves, newest first.
        for process in reversed(self.processes):
            for child in children_of(process.pid):
                stop_pid(child)
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
        shutil.rmtree(self.root, ignore_errors=True)


def stop_pid(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if not os.path.exists("/proc/%d" % pid) or _is_zombie(pid):
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _is_zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True
