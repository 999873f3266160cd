#!/usr/bin/env python3
"""The program as a screen reader sees it: through the real accessibility bus (AT-SPI),
under a desktop of the test's own (see ../desktop.py).

Walks the tree of every window (main window, title dialog, preview, editor dialog, about
box, error box): no control without a name, no wrong role, and the names, roles and
descriptions a user reads on screen. Presses every tool button through the bus's action
interface: each press is answered at once, also when it opens a modal window, and does
what a click does. Reads the status text and the error box's message from the bus.

    bus_test.py TARNWICK_PROGRAM"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop  # noqa: E402
from desktop import Failure, wait_for  # noqa: E402

MAIN_CAPTION = "TARNWICK ～"
# Each tool button: its caption (the hint), its status text.
TOOL_BUTTONS = [
    ("EXIT", "プログラムを終了します"),
    ("LIST作成", "フォルダ内容のリストを作成します"),
    ("Browser起動", "作成したリストを表示します"),
    ("LIST編集", "作成したリストを編集します"),
    ("HTML Editor設定", "作成したリストを編集するHTML Editorを設定します"),
    ("HELP", "使い方のヒント"),
    ("バージョン情報", "バージョン情報"),
]
# The controls each window must show, by role and name.
MAIN_CONTROLS = [("combo box", "Drive"), ("list", "Folder"), ("list", "File"),
                 ("text", "Folder List"), ("text", "File List")] + [
                    ("push button", caption) for caption, _ in TOOL_BUTTONS]
TITLE_CONTROLS = [("text", "TITLE:"), ("push button", "GO!"), ("push button", "Cancel")]
PREVIEW_CONTROLS = [("text", "HTML Source"), ("push button", "Save"),
                    ("push button", "Cancel")]
ABOUT_CONTROLS = [("image", "Tarnwick"), ("push button", "OK")]
EDITOR_CONTROLS = [("push button", "Open"), ("push button", "Cancel")]
ERROR_CONTROLS = [("image", "Error"), ("push button", "OK")]
DATE_ERROR = "日付に変換できない値が渡されました."

# Roles that group or scroll other objects; a reader names them by what they hold.
CONTAINERS = {"filler", "panel", "tool bar", "split pane", "layered pane", "scroll bar",
              "separator"}
# The status bar's name is the text it shows, blank until the pointer first rests on a
# tool button (checked below).
SHOWS_TEXT = {"status bar"}
# Rows of a list or table: their text is the data shown, which may be empty (the size
# column of a folder).
DATA = {"list item", "table cell", "table column header"}
# No control has these: "unknown" and "invalid" say nothing, a "frame" or "window" is a
# top-level window, not a part of one.
NEVER_INSIDE = {"unknown", "invalid", "frame", "window", "filler window"}


class Bus:
    """The program's accessible objects, read live: what a screen reader would hear from
    the events that keep its own copy up to date."""

    def __init__(self, session, pid):
        os.environ.update(session.environment)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        import pyatspi  # noqa: F401 (gives the objects their interfaces' calls)
        self.Atspi = Atspi
        self.GLib = GLib
        # A press answered late counts as unanswered only after this long.
        Atspi.set_timeout(20000, 60000)
        self.app = wait_for(lambda: self._find_app(pid), "the program on the bus")
        Atspi.Accessible.set_cache_mask(self.app, Atspi.Cache.NONE)

    def _find_app(self, pid):
        root = self.Atspi.get_desktop(0)
        for index in range(root.get_child_count()):
            app = root.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def windows(self):
        found = []
        try:
            for index in range(self.app.get_child_count()):
                window = self.app.get_child_at_index(index)
                if window is not None:
                    found.append(window)
        except Exception:
            pass
        return found

    def window(self, role, name=None, prefix=None):
        """The program's window with that role and name (or name prefix), shown."""
        def match():
            for window in self.windows():
                try:
                    if role is not None and window.get_role_name() != role:
                        continue
                    shown = window.get_name()
                    if name is not None and shown != name:
                        continue
                    if prefix is not None and not shown.startswith(prefix):
                        continue
                    if window.get_state_set().contains(self.Atspi.StateType.SHOWING):
                        return window
                except Exception:
                    continue
            return None
        return wait_for(match, "the %s %r on the bus" % (role or "window", name or prefix))

    def gone(self, window_name):
        def absent():
            for window in self.windows():
                try:
                    if (window.get_name() == window_name and
                            window.get_state_set().contains(self.Atspi.StateType.SHOWING)):
                        return False
                except Exception:
                    continue
            return True
        wait_for(absent, "the window %r to close" % window_name)


def walk(node, depth=0, parent_role=None):
    """Every object below `node`: (object, role, name, depth, parent's role)."""
    role = node.get_role_name()
    yield node, role, node.get_name(), depth, parent_role
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield from walk(child, depth + 1, role)


def check_window(window, top_role, expected, what):
    """Every object of the window has a name and a role a reader knows; the expected
    controls are there. Gives the objects by (role, name)."""
    faults = []
    controls = {}
    for node, role, name, depth, parent_role in walk(window):
        controls.setdefault((role, name), node)
        if depth == 0:
            if role != top_role:
                faults.append("the window has the role %r, not %r" % (role, top_role))
            if not name:
                faults.append("the window has no name")
            continue
        if role in NEVER_INSIDE:
            faults.append("a %r inside the window (named %r)" % (role, name))
        if not name and role not in CONTAINERS | DATA | SHOWS_TEXT and \
                parent_role != "combo box":
            faults.append("a %r without a name" % role)
    for role, name in expected:
        if (role, name) not in controls:
            faults.append("no %s named %r" % (role, name))
    if faults:
        raise Failure(what + ": " + "; ".join(faults))
    return controls


def press(node, what, ends=None):
    """Presses through the action interface; the bus must answer while whatever the
    press opens is still up. A press that `ends` the program may find it gone before
    the answer has left: the call returns all the same."""
    try:
        actions = node.queryAction()
    except NotImplementedError:
        raise Failure(what + " offers no action")
    names = [actions.getName(index) for index in range(actions.nActions)]
    if "Press" not in names:
        raise Failure(what + " offers no Press action, only %r" % names)
    try:
        answered = actions.doAction(names.index("Press"))
    except Exception as error:
        if ends is not None and "disconnected" in str(error) and \
                ends.wait(timeout=desktop.PATIENCE) is not None:
            return
        raise Failure("pressing %s through the bus got no answer (%s)" % (what, error))
    if not answered:
        raise Failure("pressing %s through the bus was refused" % what)


def text_of(node):
    return node.queryText().getText(0, -1)


def centre_of(node):
    extents = node.get_extents(0)  # screen coordinates
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def run(program):
    with desktop.Desktop(program) as session:
        process = session.start_program()
        bus = Bus(session, process.pid)
        main = bus.window(None, prefix=MAIN_CAPTION)
        controls = check_window(main, "frame", MAIN_CONTROLS, "main window")
        for caption, status in TOOL_BUTTONS:
            description = controls[("push button", caption)].get_description()
            if description != status:
                raise Failure("%s is described %r, not by its status text %r"
                              % (caption, description, status))
        button = {caption: controls[("push button", caption)] for caption, _ in TOOL_BUTTONS}
        status_bars = [node for (role, _), node in controls.items() if role == "status bar"]
        if len(status_bars) != 1:
            raise Failure("the main window has %d status bars" % len(status_bars))

        # The status text the pointer brings up is the status bar's name, and a screen
        # reader hears of each new one by an event. The pointer goes to the button
        # where it is now shown, one pixel either way, until the text is there.
        heard = []
        listener = bus.Atspi.EventListener.new(
            lambda event: heard.append(event.source.get_role_name()))
        listener.register("object:property-change:accessible-name")
        context = bus.GLib.MainContext.default()

        def rest_on_button(shift=[0]):
            x, y = centre_of(button["LIST作成"])
            shift[0] = 1 - shift[0]
            session.run(["xdotool", "mousemove", str(x + shift[0]), str(y)])
            while context.iteration(False):
                pass
            return status_bars[0].get_name() == TOOL_BUTTONS[1][1] and "status bar" in heard
        try:
            wait_for(rest_on_button, "the status text of LIST作成 on the bus, and its event")
        except Failure as failure:
            raise Failure("%s (the status bar reads %r; names changed: %r)"
                          % (failure, status_bars[0].get_name(), sorted(set(heard))))
        listener.deregister("object:property-change:accessible-name")
        session.run(["xdotool", "mousemove", "1", "1"])

        # LIST作成, then GO! and Save, each pressed through the bus.
        press(button["LIST作成"], "LIST作成")
        title = bus.window("dialog", "Folder List Title")
        title_controls = check_window(title, "dialog", TITLE_CONTROLS, "title dialog")
        press(title_controls[("push button", "GO!")], "GO!")
        preview = bus.window("dialog", "Folder List :HTML Source")
        preview_controls = check_window(preview, "dialog", PREVIEW_CONTROLS, "preview")
        source = preview_controls[("text", "HTML Source")]
        wait_for(lambda: "</html>" in text_of(source), "the page in HTML Source")
        if "note.txt" not in text_of(source):
            raise Failure("HTML Source does not list note.txt")
        press(preview_controls[("push button", "Save")], "Save")
        bus.gone("Folder List :HTML Source")
        bus.gone("Folder List Title")
        page = os.path.join(session.folder, "00_index.htm")
        wait_for(lambda: os.path.exists(page), "Save to write the page")

        # The two programs the page is opened in, and the help page.
        press(button["Browser起動"], "Browser起動")
        wait_for(lambda: any(line.endswith("00_index.htm") for line in
                             session.starts_of("xdg-open")), "the browser to be started")
        press(button["LIST編集"], "LIST編集")
        wait_for(lambda: session.starts_of("notepad") ==
                 [session.folder + " 00_index.htm"], "the editor to be started on the page")
        press(button["HELP"], "HELP")
        wait_for(lambda: any(line.endswith("tarnwick.htm") for line in
                             session.starts_of("xdg-open")), "the help page to be opened")

        # The editor dialog and the about box are modal: the press is answered while
        # they are up.
        press(button["HTML Editor設定"], "HTML Editor設定")
        editor = bus.window("dialog", "HTML Editor")
        editor_controls = check_window(editor, "dialog", EDITOR_CONTROLS, "editor dialog")
        press(editor_controls[("push button", "Cancel")], "the editor dialog's Cancel")
        bus.gone("HTML Editor")

        press(button["バージョン情報"], "バージョン情報")
        about = bus.window("dialog", "Tarnwick")
        about_controls = check_window(about, "dialog", ABOUT_CONTROLS, "about box")
        # While it is up the main window takes no command from the bus either.
        if button["LIST作成"].get_state_set().contains(bus.Atspi.StateType.SENSITIVE):
            raise Failure("LIST作成 offers itself to the bus while the about box is up")
        press(button["LIST作成"], "LIST作成 under the about box")
        press(about_controls[("push button", "OK")], "the about box's OK")
        bus.gone("Tarnwick")
        # A press that had gone through would have opened the title dialog before HELP's
        # page is opened.
        help_starts = len(session.starts_of("xdg-open"))
        press(button["HELP"], "HELP")
        wait_for(lambda: len(session.starts_of("xdg-open")) > help_starts,
                 "the help page to be opened again")
        if any(window.get_name() == "Folder List Title" for window in bus.windows()):
            raise Failure("LIST作成 pressed under the about box opened the title dialog")

        # The error box: a name in File List that is no file stops the page.
        names = controls[("text", "File List")].queryEditableText()
        if not names.setTextContents("missing.txt"):
            raise Failure("File List cannot be written through the bus")
        press(button["LIST作成"], "LIST作成")
        title = bus.window("dialog", "Folder List Title")
        press(check_window(title, "dialog", TITLE_CONTROLS, "title dialog")[
            ("push button", "GO!")], "GO!")
        error = bus.window("alert", "Tarnwick")
        error_controls = check_window(error, "alert", ERROR_CONTROLS, "error box")
        if ("label", DATE_ERROR) not in error_controls:
            raise Failure("the error box's message %r is not on the bus (it holds %r)"
                          % (DATE_ERROR, sorted(error_controls)))
        press(error_controls[("push button", "OK")], "the error box's OK")
        bus.gone("Tarnwick")
        preview = bus.window("dialog", "Folder List :HTML Source")
        press(check_window(preview, "dialog", PREVIEW_CONTROLS, "preview")[
            ("push button", "Cancel")], "the preview's Cancel")
        bus.gone("Folder List Title")

        # EXIT ends the program with status 0; the press is answered before.
        press(button["EXIT"], "EXIT", ends=process)
        desktop.expect_clean_exit(process, "EXIT pressed through the bus")


def main():
    return desktop.run_test(run, "every window's controls are named, with their roles, and "
                                 "every tool button works through the bus")


if __name__ == "__main__":
    sys.exit(main())
