#include "openbox.h"

#include "test_files.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
using namespace std::chrono_literals;

// Only what the tests need beside openbox's own defaults: its full-screen key and Alt+Tab.
constexpr const char* settings = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="W-F11"><action name="ToggleFullscreen"/></keybind>
    <keybind key="A-Tab"><action name="NextWindow"/></keybind>
  </keyboard>
</openbox_config>
)";

Window windowOf(const std::string& id)
{
    return static_cast<Window>(std::strtoul(id.c_str(), nullptr, 0));
}

// A 32-bit property's items, or none.
std::vector<long> longs(Display* display, Window window, const char* name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
            &count, &after, &data)
            == Success
        && actual == type && format == 32 && data)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

std::string text(Display* display, Window window, Atom name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value = "none";
    if (XGetWindowProperty(display, window, name, 0, 256, False, type, &actual, &format, &count, &after, &data)
            == Success
        && actual == type && format == 8)
        value.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return value;
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// What `ask` finds out on a connection of its own, a window gone meanwhile being no error;
// `otherwise` without a server.
template <typename Answer, typename Ask>
Answer askServer(Answer otherwise, Ask ask)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return otherwise;
    XErrorHandler before = XSetErrorHandler(ignoreErrors);
    Answer answer = ask(display);
    XSync(display, False);
    XSetErrorHandler(before);
    XCloseDisplay(display);
    return answer;
}

// Whether a manager runs: the root names its check window, which names itself back.
bool managing()
{
    return askServer(false, [](Display* display) {
        const std::vector<long> check =
            longs(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check.size() != 1)
            return false;
        const std::vector<long> back =
            longs(display, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return back.size() == 1 && back[0] == check[0];
    });
}
}

Openbox::Openbox()
    : dir(makeTempDir())
{
    writeFile(dir + "/rc.xml", settings);
    const std::string config = dir + "/rc.xml";
    const std::string log = dir + "/openbox.log";
    const pid_t test = getpid();
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != test)
            _exit(127);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            setenv(name, dir.c_str(), 1);
        const int devnull = open("/dev/null", O_RDONLY);
        const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(devnull, 0);
        dup2(logFile, 1);
        dup2(logFile, 2);
        execlp("openbox", "openbox", "--sm-disable", "--config-file", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        problem = "openbox could not be started";
        return;
    }
    // The limit only an openbox that never comes up reaches.
    const bool up = waitFor(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            return managing();
        },
        30s);
    if (pid < 0 || !up)
        problem = std::string(pid < 0 ? "openbox ended" : "openbox did not take the screen") + "; it printed:\n"
            + readFile(log);
}

Openbox::~Openbox()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    removeTree(dir);
}

std::string Openbox::failure() const
{
    return problem;
}

bool askManagerToToggleFullScreen(const std::string& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowOf(windowId);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // _NET_WM_STATE_TOGGLE
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 2;  // from a pager or a tool, as wmctrl says
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

Frame frameOf(const std::string& windowId)
{
    return askServer(Frame{}, [&](Display* display) {
        const std::vector<long> sides = longs(display, windowOf(windowId), "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (sides.size() != 4)
            return Frame{};
        return Frame{static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
            static_cast<int>(sides[3])};
    });
}

Titles titlesOf(const std::string& windowId)
{
    return askServer(Titles{}, [&](Display* display) {
        const Window window = windowOf(windowId);
        Titles titles;
        titles.netName = text(display, window, XInternAtom(display, "_NET_WM_NAME", False),
            XInternAtom(display, "UTF8_STRING", False));
        titles.name = text(display, window, XA_WM_NAME, XA_STRING);
        return titles;
    });
}
