// Times a program from outside, as a user sees it: from just before it is started until
// a top-level window whose title holds TEXT is mapped on the X display (or, without
// --title, until the program exits). Prints the milliseconds; a program with a window is
// then asked to end (SIGTERM) and waited for. Beside the milliseconds: the CPU time the
// program used (user and system, which load on a shared machine changes little), for a
// window up to its end, a little more than up to its map. The program's standard output
// goes to /dev/null.
//
//   window_up [--title TEXT] PROGRAM [ARGUMENT...]
//
// The display is $DISPLAY, with no window manager, so that top-level windows are the
// root's own children and their maps reach the root's substructure events.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuMilliseconds(const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::string TitleOf(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) title = name;
        if (name != nullptr) XFree(name);
    }
    return title;
}

// A window may be gone by the time its title is asked for (the splash, a menu): that is
// no error here, its title reads as empty.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* title = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--title") == 0) {
        title = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: window_up [--title TEXT] PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* display = nullptr;
    if (title != nullptr) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::fprintf(stderr, "window_up: cannot open the display\n");
            return 1;
        }
        XSetErrorHandler(IgnoreError);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        if (display != nullptr) close(ConnectionNumber(display));
        // What the program prints is not part of what is timed here.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    if (display == nullptr) {
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double elapsed = MillisecondsSince(start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
        std::printf("%.1f %.1f\n", elapsed, CpuMilliseconds(usage));
        return 0;
    }
    // Waits for the window's map, giving up when the program ends without one.
    bool shown = false;
    double elapsed = 0;
    while (!shown) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify &&
                TitleOf(display, event.xmap.window).find(title) != std::string::npos) {
                elapsed = MillisecondsSince(start);
                shown = true;
                break;
            }
        }
        if (shown) break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "window_up: the program ended without a window titled %s\n",
                         title);
            return 1;
        }
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, 100);
    }
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("%.1f %.1f\n", elapsed, CpuMilliseconds(usage));
    XCloseDisplay(display);
    return 0;
}
