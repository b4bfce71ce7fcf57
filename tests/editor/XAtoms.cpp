// Kept out of the unity build: Xlib's macros (None, Bool, Status) clash with
// JUCE's names.

#include <X11/Xlib.h>

#include <initializer_list>

// A bare X server has no window manager, so the window-manager atoms JUCE
// only looks up (and then sets on its windows) do not exist yet, and setting
// a property through atom 0 ends the program. Creating them first, as a
// window manager would, lets windows open. The list is every window-manager
// atom name JUCE's X11 code uses.
void createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS",
                              "WM_STATE", "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                              "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
                              "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                              "_NET_WM_ACTION_RESIZE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ICON",
                              "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_USER_TIME", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA",
                              "_WIN_HINTS", "_XEMBED", "_XEMBED_INFO", "_XSETTINGS_SETTINGS" })
        XInternAtom (display, name, False);
    XCloseDisplay (display);
}
