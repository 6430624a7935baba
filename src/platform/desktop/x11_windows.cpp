#include "platform/desktop/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tovik::desktop {

namespace {

// A window may vanish while we ask about it; Xlib's default handler would end the program.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

class ErrorHandlerScope {
  public:
    ErrorHandlerScope() : previous_(XSetErrorHandler(ignore_error)) {}
    ~ErrorHandlerScope() { XSetErrorHandler(previous_); }
    ErrorHandlerScope(const ErrorHandlerScope&) = delete;
    ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

  private:
    int (*previous_)(Display*, XErrorEvent*);
};

std::vector<Window> window_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            windows.assign(items, items + count);
        }
    }
    if (data != nullptr)
        XFree(data);
    return windows;
}

std::optional<std::uint32_t> cardinal_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::uint32_t> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
        value = static_cast<std::uint32_t>(*reinterpret_cast<const unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return value;
}

// Top-level windows that are shown and say what program they belong to, for a display that has
// no window manager to list its clients.
std::vector<Window> mapped_top_levels(Display* display) {
    std::vector<Window> windows;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return windows;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.c_class != InputOutput)
            continue;
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            XFree(hint.res_name);
            XFree(hint.res_class);
            windows.push_back(children[i]);
        }
    }
    if (children != nullptr)
        XFree(children);
    return windows;
}

std::optional<std::uint32_t> client_pid(Display* display, Window window, bool have_xres) {
    if (have_xres) {
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        std::optional<std::uint32_t> pid;
        if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success) {
            for (long i = 0; i < count && !pid; ++i) {
                const pid_t found = XResGetClientPid(&ids[i]);
                if (found > 0)
                    pid = static_cast<std::uint32_t>(found);
            }
            XResClientIdsDestroy(count, ids);
        }
        if (pid)
            return pid;
    }
    return cardinal_property(display, window, XInternAtom(display, "_NET_WM_PID", False));
}

} // namespace

std::vector<std::uint32_t> window_owner_pids(const std::string& display_name) {
    std::vector<std::uint32_t> pids;
    if (display_name.empty())
        return pids;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr)
        return pids;
    {
        ErrorHandlerScope scope;
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        const bool have_xres = XResQueryExtension(display, &event_base, &error_base) &&
                               XResQueryVersion(display, &major, &minor) &&
                               (major > 1 || (major == 1 && minor >= 2));
        const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
        std::vector<Window> windows =
            window_property(display, DefaultRootWindow(display), client_list);
        if (windows.empty())
            windows = mapped_top_levels(display);
        for (const Window window : windows) {
            auto pid = client_pid(display, window, have_xres);
            if (pid && std::find(pids.begin(), pids.end(), *pid) == pids.end())
                pids.push_back(*pid);
        }
        XSync(display, False);
    }
    XCloseDisplay(display);
    return pids;
}

std::string current_display_name() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

} // namespace tovik::desktop
