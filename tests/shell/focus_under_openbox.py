#!/usr/bin/env python3
"""The keyboard comes back to the main window after the page's dialogs close, under a
real X server (Xvfb) with a real window manager (openbox), driven by real key presses
(xdotool): LIST作成 (Ctrl+L), GO! (Enter), Save (Tab, Enter), then Ctrl+B, twenty times
in a row. Each Ctrl+B must reach the main window, which starts the browser: here a
stand-in xdg-open that records each start.

    focus_under_openbox.py TARNWICK_PROGRAM [ROUNDS]

The desktop (desktop.py, without the accessibility buses) starts Xvfb and openbox and
stops them, and the program, by process id, also when a step fails."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Failure, wait_for  # noqa: E402

MAIN_CAPTIONS = ("TARNWICK ", "Tarnwick ")
TITLE_CAPTION = "Folder List Title"
PREVIEW_CAPTION = "Folder List :HTML Source"


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with Desktop(program, accessibility=False) as session:
        try:
            session.start_program()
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
                wait_for(lambda: len(session.starts_of("xdg-open")) == round_number,
                         step + "Ctrl+B to reach the main window")
            if not os.path.exists(os.path.join(session.folder, "00_index.htm")):
                raise Failure("Save wrote no page")
        except Failure as failure:
            print("FAILED:", failure, "(active window: %r)" % session.active_caption())
            print(session.program_log())
            return 1
    print("the main window had the keyboard back after each of %d Saves" % rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
