// The X display as the end-to-end driver sees it: the screen grabbed through shared memory,
// input injected through XTest, and the client's windows found and pinged from outside.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/types.h>

using Clock = std::chrono::steady_clock;

// A window of the client on the root window's coordinates.
struct ClientWindow
{
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

class XScreen
{
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool isOpen() const { return _display != nullptr; }
    int width() const { return _width; }
    int height() const { return _height; }

    // Paints the whole screen black: a window that goes leaves nothing behind that a new one
    // could be taken for.
    void clear();
    // Grabs the whole screen into the current frame; true when it differs from the last grab.
    bool grab();
    // The last grab, 32 bits a pixel (0x00RRGGBB), one row after the other.
    const std::uint32_t* frame() const;
    std::uint32_t pixel(int x, int y) const { return frame()[std::size_t(y) * _width + x]; }
    // Writes the last grab as a binary PPM (for looking at what the driver saw).
    bool saveFrame(const std::string& path) const;

    // The viewable top-level windows that process `pid` shows, largest first.
    std::vector<ClientWindow> windowsOf(pid_t pid);

    void moveTo(int x, int y);
    void press(int button);
    void release(int button);
    void click(int x, int y);
    void wheel(bool up);

    // Sends a ping (the window manager protocol) to `window`: the client answers it from its
    // event loop, so an answer means the GUI thread got through every input sent before it.
    void ping(Window window);
    // Reads the answers that arrived; true when the last ping sent has been answered.
    bool pingAnswered();
    // Asks the window to close, as a window manager's close button does.
    void requestClose(Window window);

private:
    // A window manager's message of the WM_PROTOCOLS kind.
    void _sendProtocol(Window window, Atom protocol, long time);

    Display* _display = nullptr;
    Window _root = 0;
    int _width = 0, _height = 0;
    XImage* _image = nullptr;
    XShmSegmentInfo _shm{};
    std::vector<std::uint32_t> _previous;
    Atom _protocols = 0, _ping = 0, _delete = 0, _pid = 0;
    long _pingSent = 0, _pingAnswered = 0;
};
