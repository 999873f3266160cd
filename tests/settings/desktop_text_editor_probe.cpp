// Opens the file named by its one argument in the desktop's default text editor and
// exits 0 when one was started. GLib reads the desktop's folders once per process, so
// the tests run each opening in a probe of its own.
#include "platform/gio/desktop_applications.h"

int main(int argc, char** argv) {
    return argc == 2 && tarnwick::OpenInDesktopTextEditor(argv[1]) ? 0 : 1;
}
