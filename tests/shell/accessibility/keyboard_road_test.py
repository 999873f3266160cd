#!/usr/bin/env python3
"""The whole road without a pointer, with real key presses (xdotool) under Xvfb and
openbox: open a subfolder in the folder chooser, LIST作成, GO!, Save, Browser起動,
HTML Editor設定, the about box, EXIT. Tab reaches the tool buttons and Space presses
them. After every key some control of the active window has the keyboard, and it is
the one the road expects (read from the accessibility bus, as a screen reader hears it;
screen_test.cpp checks that the control shows it).

    keyboard_road_test.py TARNWICK_PROGRAM"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop  # noqa: E402
from bus_test import Bus  # noqa: E402
from desktop import Failure, wait_for  # noqa: E402


# A list's current row says it is focused whether or not the list has the keyboard.
ROWS = {"list item", "table cell"}


def focused_in(window, states):
    """The control of `window` that has the keyboard, as (role, name), or None."""
    stack = [window]
    while stack:
        node = stack.pop()
        try:
            role = node.get_role_name()
            if role not in ROWS and node.get_state_set().contains(states.FOCUSED):
                return role, node.get_name()
            for index in range(node.get_child_count()):
                child = node.get_child_at_index(index)
                if child is not None:
                    stack.append(child)
        except Exception:
            continue
    return None


class Road:
    def __init__(self, session, bus):
        self.session = session
        self.bus = bus

    def expect_focus(self, window_name, role, name, step):
        """Waits until the window is active with the keyboard on the control."""
        def there():
            if self.session.active_caption() != window_name and \
                    not self.session.active_caption().startswith(window_name):
                return None
            for window in self.bus.windows():
                try:
                    if window.get_name().startswith(window_name):
                        found = focused_in(window, self.bus.Atspi.StateType)
                        if found == (role, name):
                            return found
                except Exception:
                    continue
            return None
        try:
            wait_for(there, "%s: the keyboard on the %s %r" % (step, role, name))
        except Failure as failure:
            raise Failure("%s (it is on %r in %r)" % (failure, self.some_focus(window_name),
                                                    self.session.active_caption()))

    def tab_to(self, window_name, role, name, step):
        """Presses Tab until the control has the keyboard; each stop is shown."""
        for _ in range(20):
            for window in self.bus.windows():
                try:
                    if window.get_name().startswith(window_name) and \
                            focused_in(window, self.bus.Atspi.StateType) == (role, name):
                        return
                except Exception:
                    continue
            self.session.press("Tab")
            wait_for(lambda: self.some_focus(window_name), step + ": a control with the keyboard")
        raise Failure("%s: Tab never reaches the %s %r" % (step, role, name))

    def some_focus(self, window_name):
        for window in self.bus.windows():
            try:
                if window.get_name().startswith(window_name):
                    return focused_in(window, self.bus.Atspi.StateType)
            except Exception:
                continue
        return None


def run(program):
    with desktop.Desktop(program) as session:
        with open(os.path.join(session.folder, "sub", "inner.txt"), "w") as inner:
            inner.write("i")
        process = session.start_program()
        bus = Bus(session, process.pid)
        road = Road(session, bus)
        start = "TARNWICK ～" + session.folder
        main = "Tarnwick " + os.path.join(session.folder, "sub")

        # The keyboard starts in the drive chooser; Tab takes it to the folder chooser,
        # Down to the subfolder, Enter opens it.
        road.expect_focus(start, "combo box", "Drive", "start")
        session.press("Tab")
        road.expect_focus(start, "list", "Folder", "Tab")
        session.press("Down")
        session.press("Return")
        wait_for(lambda: session.active_caption() == main, "the subfolder to open")

        # LIST作成 by Tab and Space; GO! is Enter; in the preview Tab leads to Save.
        road.tab_to(main, "push button", "LIST作成", "to LIST作成")
        session.press("space")
        road.expect_focus("Folder List Title", "text", "TITLE:", "title dialog")
        session.press("Return")
        road.expect_focus("Folder List :HTML Source", "text", "HTML Source", "preview")
        session.press("Tab")
        road.expect_focus("Folder List :HTML Source", "push button", "Save", "Tab in preview")
        session.press("Return")
        page = os.path.join(session.folder, "sub", "00_index.htm")
        wait_for(lambda: os.path.exists(page), "Save to write the page")
        with open(page, encoding="cp932", errors="replace") as written:
            if "inner.txt" not in written.read():
                raise Failure("the page does not list the subfolder's file")
        # Back in the main window, the keyboard where it was.
        road.expect_focus(main, "push button", "LIST作成", "after Save")

        road.tab_to(main, "push button", "Browser起動", "to Browser起動")
        session.press("space")
        wait_for(lambda: any(line.endswith("sub/00_index.htm") for line in
                             session.starts_of("xdg-open")), "the browser on the page")

        road.tab_to(main, "push button", "HTML Editor設定", "to HTML Editor設定")
        session.press("space")
        wait_for(lambda: session.active_caption() == "HTML Editor", "the editor dialog")
        wait_for(lambda: road.some_focus("HTML Editor"), "a control of the editor dialog "
                 "with the keyboard")
        session.press("Escape")
        road.expect_focus(main, "push button", "HTML Editor設定", "after the editor dialog")

        road.tab_to(main, "push button", "バージョン情報", "to the about button")
        session.press("space")
        road.expect_focus("Tarnwick", "push button", "OK", "about box")
        session.press("Return")
        road.expect_focus(main, "push button", "バージョン情報", "after the about box")

        road.tab_to(main, "push button", "EXIT", "to EXIT")
        session.press("space")
        desktop.expect_clean_exit(process, "Space on EXIT")


def main():
    return desktop.run_test(
        run, "the whole road went without a pointer, the keyboard always on a control")


if __name__ == "__main__":
    sys.exit(main())
