// A plain X client with one shown window and no _NET_WM_PID, so that only the X server itself
// can tell whose window it is. Prints "ready" once the window is mapped, then waits to be ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <unistd.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 120, 80, 0, 0, 0xffffff);
    XClassHint hint{const_cast<char*>("probe"), const_cast<char*>("Probe")};
    XSetClassHint(display, window, &hint);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event{};
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
