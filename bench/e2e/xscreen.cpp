// The end-to-end driver's view of the X display: shared-memory grabs, XTest input, pings.
#include "xscreen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// The client may destroy a window between our finding it and our ping (Qt recreates its
// top-level window when the first GL-backed view, the web engine's, is shown): such errors
// are expected, and the default handler would end the driver.
int ignoreError(Display*, XErrorEvent*)
{
    // Xlib ignores the value returned here; calls that wait for a reply still report failure
    // through their own result, which is what windowsOf() checks.
    return 0;
}

} // namespace

// Setup either completes or leaves _display null on the failures handled here; isOpen() reports
// that state, and the destructor then has nothing to release.
XScreen::XScreen() : _display(XOpenDisplay(nullptr))
{
    // The handler is process-wide, not tied to this display, so it also covers errors on other
    // Xlib connections of the driver.
    XSetErrorHandler(ignoreError);
    if (!_display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(_display, &event, &error, &major, &minor) ||
        !XShmQueryExtension(_display)) {
        std::fprintf(stderr, "emap-e2e: the display lacks XTest or MIT-SHM\n");
        XCloseDisplay(_display);
        _display = nullptr;
        return;
    }
    const int screen = DefaultScreen(_display);
    _root = RootWindow(_display, screen);
    _width = DisplayWidth(_display, screen);
    _height = DisplayHeight(_display, screen);
    // The data pointer stays null for now: the segment's size depends on bytes_per_line, which
    // Xlib works out here.
    _image =
        XShmCreateImage(_display, DefaultVisual(_display, screen), DefaultDepth(_display, screen),
                        ZPixmap, nullptr, &_shm, _width, _height);
    // grab() and pixel() treat a pixel as one 32-bit word, so any other layout is refused.
    if (!_image || _image->bits_per_pixel != 32) {
        std::fprintf(stderr, "emap-e2e: the display must have 24 or 32 bits a pixel\n");
        XCloseDisplay(_display);
        _display = nullptr;
        return;
    }
    // Sized by the image's own stride: at 1920x1080 with 7680 bytes a line that is 8,294,400
    // bytes.
    _shm.shmid =
        shmget(IPC_PRIVATE, std::size_t(_image->bytes_per_line) * _height, IPC_CREAT | 0600);
    _shm.shmaddr = _image->data = static_cast<char*>(shmat(_shm.shmid, nullptr, 0));
    // The server writes the grabbed pixels into the segment, so it needs more than read access.
    _shm.readOnly = False;
    XShmAttach(_display, &_shm);
    // The attach request is only queued until this round trip; the server must hold the segment
    // before it is marked for removal.
    XSync(_display, False);
    // Marked for removal now: the segment goes with the last detach, even after a crash.
    shmctl(_shm.shmid, IPC_RMID, nullptr);
    // Starting from zeros, the first grab() reports a change unless every pixel on the screen is
    // zero.
    _previous.assign(std::size_t(_width) * _height, 0);

    _protocols = XInternAtom(_display, "WM_PROTOCOLS", False);
    _ping = XInternAtom(_display, "_NET_WM_PING", False);
    _delete = XInternAtom(_display, "WM_DELETE_WINDOW", False);
    _pid = XInternAtom(_display, "_NET_WM_PID", False);
    // The clients answer pings to the root window, to whoever listens there.
    XSelectInput(_display, _root, StructureNotifyMask);
}

XScreen::~XScreen()
{
    if (!_display)
        return;
    // The server lets go first, then the image structure, then our own mapping; the connection
    // closes last because the detach request needs it.
    XShmDetach(_display, &_shm);
    XDestroyImage(_image);
    shmdt(_shm.shmaddr);
    XCloseDisplay(_display);
}

void XScreen::clear()
{
    XSetWindowBackground(_display, _root, BlackPixel(_display, DefaultScreen(_display)));
    XClearWindow(_display, _root);
    XSync(_display, False);
}

// Compares row by row and copies just the rows that differ. It doesn't stop at the first
// difference, since frame() must hold the complete new screen afterwards.
bool XScreen::grab()
{
    XShmGetImage(_display, _root, _image, 0, 0, AllPlanes);
    const std::size_t rowBytes = std::size_t(_width) * 4;
    bool changed = false;
    for (int y = 0; y < _height; ++y) {
        // Source rows are bytes_per_line apart, while _previous is packed at exactly _width pixels
        // a row.
        const char* row = _image->data + std::size_t(y) * _image->bytes_per_line;
        auto* previous = reinterpret_cast<char*>(_previous.data() + std::size_t(y) * _width);
        if (std::memcmp(row, previous, rowBytes) != 0) {
            std::memcpy(previous, row, rowBytes);
            changed = true;
        }
    }
    return changed;
}

const std::uint32_t* XScreen::frame() const
{
    return _previous.data();
}

bool XScreen::saveFrame(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", _width, _height);
    std::vector<unsigned char> row(std::size_t(_width) * 3);
    for (int y = 0; y < _height; ++y) {
        for (int x = 0; x < _width; ++x) {
            const std::uint32_t p = pixel(x, y);
            row[std::size_t(x) * 3] = (p >> 16) & 0xff;
            // PPM wants bytes in red, green, blue order: 0x00FF8000 becomes 255, 128, 0.
            row[std::size_t(x) * 3 + 1] = (p >> 8) & 0xff;
            row[std::size_t(x) * 3 + 2] = p & 0xff;
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    // Closing writes out what is still buffered, so a failure at that point also yields false.
    return std::fclose(file) == 0;
}

// Looks at direct children of the root only, so the positions found are already root coordinates,
// as moveTo() and pixel() use them. A window that vanishes during the walk is skipped.
std::vector<ClientWindow> XScreen::windowsOf(pid_t pid)
{
    std::vector<ClientWindow> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(_display, _root, &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(_display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(_display, children[i], _pid, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) != Success)
            continue;
        // Xlib delivers format 32 properties as an array of long, even where long has 64 bits,
        // hence the cast. A window without the property gives no data and doesn't match.
        const bool ours = data && items == 1 && format == 32 &&
                          pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data)
            XFree(data);
        if (ours)
            found.push_back(
                {children[i], attributes.x, attributes.y, attributes.width, attributes.height});
    }
    if (children)
        XFree(children);
    // Sorted by area: 1024x768 (786,432) comes before 300x200 (60,000). Equal areas come in no
    // particular order.
    std::sort(found.begin(), found.end(), [](const ClientWindow& a, const ClientWindow& b) {
        return a.width * a.height > b.width * b.height;
    });
    return found;
}

void XScreen::moveTo(int x, int y)
{
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    XFlush(_display);
}

void XScreen::press(int button)
{
    XTestFakeButtonEvent(_display, unsigned(button), True, CurrentTime);
    XFlush(_display);
}

void XScreen::release(int button)
{
    XTestFakeButtonEvent(_display, unsigned(button), False, CurrentTime);
    XFlush(_display);
}

void XScreen::click(int x, int y)
{
    moveTo(x, y);
    press(Button1);
    release(Button1);
}

void XScreen::wheel(bool up)
{
    // X has no wheel event in the core protocol: a notch is a press and release of button 4 (up)
    // or 5 (down).
    press(up ? Button4 : Button5);
    release(up ? Button4 : Button5);
}

void XScreen::ping(Window window)
{
    // The timestamp slot carries the ping's number; the answer brings it back.
    _sendProtocol(window, _ping, ++_pingSent);
}

// Never blocks, so callers poll it. It drains the whole queue and drops every other event. Pings
// count from 1: with 3 sent and 2 answered it gives false, and before any ping it gives true.
bool XScreen::pingAnswered()
{
    while (XPending(_display) > 0) {
        XEvent event;
        XNextEvent(_display, &event);
        // The root window also delivers structure events, so the type is checked before the
        // message fields are read.
        if (event.type == ClientMessage && event.xclient.message_type == _protocols &&
            Atom(event.xclient.data.l[0]) == _ping)
            _pingAnswered = std::max(_pingAnswered, long(event.xclient.data.l[1]));
    }
    return _pingAnswered >= _pingSent;
}

void XScreen::requestClose(Window window)
{
    _sendProtocol(window, _delete, CurrentTime);
}

void XScreen::_sendProtocol(Window window, Atom protocol, long time)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = _protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(protocol);
    event.xclient.data.l[1] = time;
    // The ping protocol expects the target window here; a close request doesn't use this slot.
    event.xclient.data.l[2] = long(window);
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected.
    XSendEvent(_display, window, False, NoEventMask, &event);
    XFlush(_display);
}
