// Times what an operator feels in the real client, from outside its process: the client runs
// on an X display of its own, the driver clicks, drags and turns the wheel through XTest and
// watches the screen until it stops changing. A step's time runs from its first input to the
// last change of the screen before it is still; the screen is still when it has not changed
// over a few grabs and the client's event loop has answered a ping sent after the last change
// (a GUI thread busy on the step answers nothing). Each figure is the median of the runs.
//
// Usage: emap-e2e --client PATH --cache DIR --out FILE.json [--scales 1000,10000,100000]
//                 [--runs 3] [--frames DIR]
// DISPLAY names the display; the client's window may open at any size the driver can work in
// (its parts are found from the window's edges).
#include "xscreen.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// Every step the driver times, in the order of a run.
struct StepInfo
{
    const char* key;
    const char* what;
};

const StepInfo s_steps[] = {
    {"Start", "start to first paint"},
    {"OpenPlan", "open the plan (the first start's map, from the first paint until still)"},
    {"WheelStep", "a wheel step on the plan"},
    {"PanStep", "a pan step on the plan (compass)"},
    {"OpenGis", "open the GIS map until its markers are drawn"},
    {"GisPan", "a GIS pan (drag) until still"},
    {"GisZoom", "a GIS zoom (wheel) until still"},
    {"SwitchBack", "switch back to the plan from the GIS map"},
    {"Save", "save after one move (until its notice shows)"},
    {"GiveUp", "give up an edit (after the confirmation)"},
};

// What a step may take at a camera count (0: at every count); a step without a row here is
// reported only. On the plan every step at 10,000 cameras should be still by the next grab
// (grabs are 20 ms apart, so 33 ms allows one).
struct StepLimit
{
    const char* key;
    int cameras;
    double ms;
};

// clang-format off
const StepLimit s_limits[] = {
    {"Start", 100000, 1000},
    {"OpenPlan", 100000, 1000},
    {"OpenPlan", 10000, 33},
    {"WheelStep", 100000, 100},
    {"WheelStep", 10000, 33},
    {"PanStep", 100000, 100},
    {"PanStep", 10000, 33},
    {"OpenGis", 0, 700},
    {"GisPan", 0, 400},
    {"GisZoom", 0, 400},
    {"SwitchBack", 100000, 300},
    {"SwitchBack", 10000, 33},
    {"GiveUp", 100000, 300},
};
// clang-format on

// The limit of a step at a camera count; 0 when it is reported only.
double stepLimitMs(const StepInfo& step, int cameras)
{
    for (const StepLimit& limit : s_limits) {
        if (std::strcmp(limit.key, step.key) == 0 &&
            (limit.cameras == 0 || limit.cameras == cameras))
            return limit.ms;
    }
    return 0;
}

// Grab interval and the number of unchanged grabs that make the screen still. The GIS page
// draws in the web engine's own time (scripts, cluster updates, the zoom animation), with
// pauses between frames longer than the widgets ever take; it is watched for longer.
constexpr int IntervalMs = 20;
constexpr int StillGrabs = 3;
constexpr int GisStillGrabs = 40;
// What makes a step done: the widgets still, or the GIS page still with its markers drawn
// (it draws the base map first, and the markers after its script has placed them all).
enum class Watch
{
    Widgets,
    GisMarkers
};
// A step that changes nothing on the screen within this time has failed.
constexpr int NoChangeMs = 10000;
constexpr int StepTimeoutMs = 180000;

// Where the client's window shows its parts, in the window's own coordinates. The panels
// around the map are of the default skin's fixed sizes and hold to the window's edges (the
// left bar and the breadcrumb to the top-left corner, the toolbar to the bottom-right, the save
// buttons to the bottom-left); the map area takes what is left. From the top-left: the map
// tree's first two rows, the map area's top-left corner, the compass's right arm and the save
// buttons' x; from the right or bottom edge: the map area's other corner, the toolbar's edit
// button and the save buttons' y.
struct Layout
{
    Layout(int width, int height)
        : mapRight(width - 10), mapBottom(height - 50), editX(width - 125), editY(height - 22),
          saveY(height - 67), dontSaveY(saveY)
    {}
    int planRowX = 120, planRowY = 104;
    int cityRowX = 120, cityRowY = 132;
    int mapLeft = 230, mapTop = 90, mapRight, mapBottom;
    int compassRightX = 312, compassRightY = 143;
    int editX, editY;
    int saveX = 67, dontSaveX = 163, saveY, dontSaveY;
};

// The smallest window the offsets above leave a usable map area in.
constexpr int MinWindowWidth = 1000, MinWindowHeight = 700;

// The message boxes' buttons, from their bottom-right corner: the notice's OK, and the
// question's first button (Yes).
constexpr int ButtonFromBottom = 26;
constexpr int OkFromRight = 66;
constexpr int YesFromRight = 170;

struct Options
{
    std::string client, cache, out, frames;
    std::vector<int> scales{1000, 10000, 100000};
    int runs = 3;
};

// EMAP_E2E_DEBUG=1 prints every grab's verdict.
const bool s_debug = std::getenv("EMAP_E2E_DEBUG") != nullptr;

// Starts the client on Qt platform `platform` with settings of its own (never the user's)
// and its output in `log`; its process id, or -1.
pid_t startClient(const std::string& client, const char* platform, const fs::path& settings,
                  const fs::path& log, const std::vector<std::string>& arguments)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setenv("QT_QPA_PLATFORM", platform, 1);
    setenv("EMAP_SETTINGS", settings.c_str(), 1);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    std::vector<char*> argv{const_cast<char*>(client.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(client.c_str(), argv.data());
    _exit(127);
}

// The saturated blue of the camera icons and the GIS page's markers.
bool isIconBlue(std::uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return b > 180 && b - r > 100 && g > 100 && g < 200;
}

// The amber of the picture map's group badges.
bool isBadgeAmber(std::uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return r > 190 && g > 80 && g < 140 && b < 70;
}

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class ClientRun
{
public:
    ClientRun(XScreen& screen, const Options& options, int scale, int run)
        : _screen(screen), _options(options), _scale(scale), _run(run)
    {}
    ~ClientRun() { _stop(); }

    // Runs every step; false when one failed (the figures up to it stand).
    bool execute(const fs::path& database);
    const std::map<std::string, double>& times() const { return _times; }
    double peakMemoryMiB() const { return _peakMiB; }

private:
    // Waits until the screen is still after an input sent at `input`; the time of its last
    // change after `input`, or nothing when it never changed or the client died.
    // `noChangeMs`: how long a screen that never changes is waited for.
    std::optional<double> _settle(Clock::time_point input, Watch watch = Watch::Widgets,
                                  int noChangeMs = NoChangeMs);
    // Finds the main window again and pings it: the client recreates it at times.
    void _ping();
    bool _timed(const char* key, Clock::time_point input, Watch watch = Watch::Widgets);
    // Waits for the window's first frame: most of its area no longer the black the screen was
    // cleared to. Records Start and returns when that was, or nothing.
    std::optional<Clock::time_point> _firstPaint(Clock::time_point start);
    // Moves the pointer without timing what the hover redraws.
    bool _hover(int x, int y);
    // Steps that are one click, or one notch of the wheel, at (x, y).
    bool _timedClick(const char* key, int x, int y, Watch watch = Watch::Widgets);
    bool _timedWheel(const char* key, int x, int y, Watch watch = Watch::Widgets);
    bool _drag(int fromX, int fromY, int dx, int dy, int steps, int stepMs);
    bool _findCamera(int* x, int* y, int nth);
    // The first group badge on the plan, counted from the top-left: its centre.
    bool _findBadge(int* x, int* y);
    // Whether the map area shows markers: the GIS page's markers and clusters are the
    // saturated blue of the camera icons.
    bool _markersShown() const;
    // Drags the `nth` camera on the plan by a few steps, untimed.
    bool _moveCamera(int nth);
    // Clicks at (x, y), untimed, and waits for the screen to be still.
    bool _click(int x, int y);
    std::optional<ClientWindow> _dialog();
    // Clicks the button of the client's message box that sits `fromRight` pixels left of
    // its right edge, and waits for the screen to be still.
    bool _answerDialog(int fromRight);
    double _peakMemoryMiB() const;
    void _saveFrame(const char* key);
    bool _alive();
    void _stop();
    int _wx(int x) const { return _window.x + x; }
    int _wy(int y) const { return _window.y + y; }

    XScreen& _screen;
    const Options& _options;
    int _scale, _run;
    pid_t _pid = -1;
    ClientWindow _window;
    Clock::time_point _pinged;
    Layout _layout{MinWindowWidth, MinWindowHeight};
    std::map<std::string, double> _times;
    double _peakMiB = 0;
};

bool ClientRun::_alive()
{
    if (_pid <= 0)
        return false;
    int status = 0;
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        std::fprintf(stderr, "emap-e2e: the client ended (status %d)\n", status);
        _pid = -1;
        return false;
    }
    return true;
}

void ClientRun::_stop()
{
    if (_pid <= 0)
        return;
    // Closed as a window manager closes it; killed when it does not go.
    if (_window.id)
        _screen.requestClose(_window.id);
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < until) {
        if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
            _pid = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    std::fprintf(stderr, "emap-e2e: the client did not close; killing it\n");
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
}

void ClientRun::_ping()
{
    const std::vector<ClientWindow> windows = _screen.windowsOf(_pid);
    if (!windows.empty() && windows.front().width >= 1000)
        _window = windows.front();
    _screen.ping(_window.id);
    _pinged = Clock::now();
}

std::optional<double> ClientRun::_settle(Clock::time_point input, Watch watch, int noChangeMs)
{
    std::optional<Clock::time_point> lastChange;
    int unchanged = 0;
    bool ready = false;
    const int stillGrabs = watch == Watch::Widgets ? StillGrabs : GisStillGrabs;
    _ping();
    auto next = Clock::now();
    while (true) {
        next += milliseconds(IntervalMs);
        std::this_thread::sleep_until(next);
        const auto now = Clock::now();
        if (_screen.grab()) {
            lastChange = now;
            unchanged = 0;
            ready = watch == Watch::Widgets || _markersShown();
            _ping();
        } else {
            ++unchanged;
        }
        const bool answered = _screen.pingAnswered();
        // A ping to a window that went meanwhile is never answered.
        if (!answered && msSince(_pinged, now) > 1000)
            _ping();
        if (s_debug)
            std::fprintf(stderr, "  %8.1f ms: %s, %d unchanged, ping %s\n", msSince(input, now),
                         unchanged == 0 ? "changed" : "still", unchanged,
                         answered ? "answered" : "waiting");
        if (lastChange && ready && unchanged >= stillGrabs && answered)
            return msSince(input, *lastChange);
        if (!lastChange && answered && msSince(input, now) > noChangeMs)
            return std::nullopt;
        if (msSince(input, now) > StepTimeoutMs || !_alive())
            return std::nullopt;
        // A late frame must not be taken for the start of the next interval's sleep.
        if (Clock::now() > next)
            next = Clock::now();
    }
}

bool ClientRun::_timed(const char* key, Clock::time_point input, Watch watch)
{
    const std::optional<double> ms = _settle(input, watch);
    _saveFrame(key);
    if (!ms) {
        std::fprintf(stderr, "emap-e2e: %d cameras, run %d: step %s did not finish\n", _scale, _run,
                     key);
        return false;
    }
    _times[key] = *ms;
    std::printf("  %-11s %9.1f ms\n", key, *ms);
    std::fflush(stdout);
    return true;
}

std::optional<Clock::time_point> ClientRun::_firstPaint(Clock::time_point start)
{
    while (msSince(start, Clock::now()) < StepTimeoutMs && _alive()) {
        _screen.grab();
        const auto now = Clock::now();
        int painted = 0, samples = 0;
        for (int gy = 1; gy < 8; ++gy) {
            for (int gx = 1; gx < 8; ++gx) {
                const int x = _window.x + _window.width * gx / 8;
                const int y = _window.y + _window.height * gy / 8;
                if (x < 0 || y < 0 || x >= _screen.width() || y >= _screen.height())
                    continue;
                ++samples;
                painted += _screen.pixel(x, y) != 0 ? 1 : 0;
            }
        }
        if (samples > 0 && painted * 2 > samples) {
            const double ms = msSince(start, now);
            _saveFrame("Start");
            _times["Start"] = ms;
            std::printf("  %-11s %9.1f ms\n", "Start", ms);
            std::fflush(stdout);
            return now;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    std::fprintf(stderr, "emap-e2e: %d cameras, run %d: the window never painted\n", _scale, _run);
    return std::nullopt;
}

bool ClientRun::_hover(int x, int y)
{
    const auto input = Clock::now();
    _screen.moveTo(x, y);
    // Nothing may change under a hover: the event loop's answer is enough then.
    _settle(input, Watch::Widgets, StillGrabs * IntervalMs);
    return _alive();
}

bool ClientRun::_timedClick(const char* key, int x, int y, Watch watch)
{
    _hover(x, y);
    const auto input = Clock::now();
    _screen.click(x, y);
    return _timed(key, input, watch);
}

bool ClientRun::_timedWheel(const char* key, int x, int y, Watch watch)
{
    _hover(x, y);
    const auto input = Clock::now();
    _screen.wheel(true);
    return _timed(key, input, watch);
}

bool ClientRun::_drag(int fromX, int fromY, int dx, int dy, int steps, int stepMs)
{
    _screen.press(Button1);
    for (int i = 1; i <= steps; ++i) {
        std::this_thread::sleep_for(milliseconds(stepMs));
        _screen.moveTo(fromX + dx * i / steps, fromY + dy * i / steps);
    }
    std::this_thread::sleep_for(milliseconds(stepMs));
    _screen.release(Button1);
    return _alive();
}

bool ClientRun::_markersShown() const
{
    // A cluster's disc alone is some hundreds of pixels; every fourth pixel is looked at.
    constexpr int Enough = 100;
    int seen = 0;
    for (int y = _wy(_layout.mapTop); y < _wy(_layout.mapBottom); y += 2) {
        for (int x = _wx(_layout.mapLeft); x < _wx(_layout.mapRight); x += 2) {
            if (isIconBlue(_screen.pixel(x, y)) && ++seen >= Enough)
                return true;
        }
    }
    return false;
}

// The `nth` camera icon on the plan, counted from the top-left: the icons are the only
// saturated blue on the plan.
bool ClientRun::_findCamera(int* cx, int* cy, int nth)
{
    int seen = 0;
    // Right of the compass and its zoom bar, whose frame takes the presses over it.
    for (int y = _wy(_layout.mapTop + 60); y < _wy(_layout.mapBottom - 20); y += 2) {
        for (int x = _wx(_layout.mapLeft + 200); x < _wx(_layout.mapRight - 20); x += 2) {
            if (isIconBlue(_screen.pixel(x, y))) {
                if (seen++ == nth) {
                    *cx = x;
                    *cy = y + 3;
                    return true;
                }
                x += 40; // the next icon, not the next pixel of this one
            }
        }
    }
    return false;
}

bool ClientRun::_findBadge(int* cx, int* cy)
{
    for (int y = _wy(_layout.mapTop + 60); y < _wy(_layout.mapBottom - 20); y += 2) {
        for (int x = _wx(_layout.mapLeft + 200); x < _wx(_layout.mapRight - 20); x += 2) {
            if (isBadgeAmber(_screen.pixel(x, y))) {
                // The first pixel met is near the disc's top.
                *cx = x;
                *cy = y + 8;
                return true;
            }
        }
    }
    return false;
}

bool ClientRun::_answerDialog(int fromRight)
{
    const auto box = _dialog();
    if (!box) {
        std::fprintf(stderr, "emap-e2e: the client shows no message box\n");
        return false;
    }
    return _click(box->x + box->width - fromRight, box->y + box->height - ButtonFromBottom);
}

bool ClientRun::_click(int x, int y)
{
    _hover(x, y);
    _screen.click(x, y);
    return _settle(Clock::now()).has_value();
}

bool ClientRun::_moveCamera(int nth)
{
    int x = 0, y = 0;
    // A dense plan shows groups: the operator presses one to zoom in on its cameras (at the
    // last zoom level nothing is grouped).
    for (int zoom = 0; zoom < 10 && !_findCamera(&x, &y, nth); ++zoom) {
        int bx = 0, by = 0;
        if (!_findBadge(&bx, &by) || !_click(bx, by))
            break;
        if (s_debug)
            std::fprintf(stderr, "  pressed the badge at %d,%d\n", bx, by);
    }
    if (!_findCamera(&x, &y, nth)) {
        std::fprintf(stderr, "emap-e2e: camera %d is not on the plan\n", nth + 1);
        return false;
    }
    if (s_debug)
        std::fprintf(stderr, "  camera %d at %d,%d\n", nth + 1, x, y);
    _hover(x, y);
    const bool moved = _drag(x, y, 30, 20, 6, 10) && _settle(Clock::now()).has_value();
    _saveFrame("Moved");
    return moved;
}

double ClientRun::_peakMemoryMiB() const
{
    std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0; // kB
    }
    return 0;
}

std::optional<ClientWindow> ClientRun::_dialog()
{
    for (const ClientWindow& w : _screen.windowsOf(_pid)) {
        if (w.id != _window.id)
            return w;
    }
    return std::nullopt;
}

void ClientRun::_saveFrame(const char* key)
{
    if (_options.frames.empty())
        return;
    const fs::path path = fs::path(_options.frames) / (std::to_string(_scale) + "-" +
                                                       std::to_string(_run) + "-" + key + ".ppm");
    _screen.saveFrame(path.string());
}

bool ClientRun::execute(const fs::path& database)
{
    const fs::path folder = database.parent_path();
    _screen.clear();
    _screen.grab();
    const auto start = Clock::now();
    _pid = startClient(_options.client, "xcb", folder / "settings.ini", folder / "client.log",
                       {"--database", database.string(), "--no-gui-errors"});
    if (_pid < 0)
        return false;

    // The window first: the pings need it.
    while (true) {
        const std::vector<ClientWindow> windows = _screen.windowsOf(_pid);
        if (!windows.empty() && windows.front().width >= 1000) {
            _window = windows.front();
            break;
        }
        if (!_alive() || msSince(start, Clock::now()) > StepTimeoutMs)
            return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    const std::optional<Clock::time_point> painted = _firstPaint(start);
    if (!painted)
        return false;
    if (_window.width < MinWindowWidth || _window.height < MinWindowHeight) {
        std::fprintf(stderr,
                     "emap-e2e: the client's window is %dx%d; the driver needs at least %dx%d "
                     "(a larger display)\n",
                     _window.width, _window.height, MinWindowWidth, MinWindowHeight);
        return false;
    }
    _layout = Layout(_window.width, _window.height);
    if (s_debug)
        std::fprintf(stderr, "  window %dx%d at %d,%d\n", _window.width, _window.height, _window.x,
                     _window.y);

    const Layout& l = _layout;
    // A first start opens the first map, the plan, once the window has shown.
    if (!_timed("OpenPlan", *painted))
        return false;

    const int mapX = _wx((l.mapLeft + l.mapRight) / 2), mapY = _wy((l.mapTop + l.mapBottom) / 2);
    if (!_timedWheel("WheelStep", mapX, mapY) ||
        !_timedClick("PanStep", _wx(l.compassRightX), _wy(l.compassRightY)) ||
        !_timedClick("OpenGis", _wx(l.cityRowX), _wy(l.cityRowY), Watch::GisMarkers))
        return false;

    _hover(mapX, mapY);
    const auto input = Clock::now();
    if (!_drag(mapX, mapY, 160, 90, 10, 10) || !_timed("GisPan", input, Watch::GisMarkers) ||
        !_timedWheel("GisZoom", mapX, mapY, Watch::GisMarkers) ||
        !_timedClick("SwitchBack", _wx(l.planRowX), _wy(l.planRowY)))
        return false;

    // Editing: the edit button, a camera dragged by a few steps, then the save.
    if (!_click(_wx(l.editX), _wy(l.editY)) || !_moveCamera(0))
        return false;
    if (!_timedClick("Save", _wx(l.saveX), _wy(l.saveY)))
        return false;
    // The notice's only button sits at its bottom-right corner.
    if (!_answerDialog(OkFromRight))
        return false;

    // Giving up: another camera moved, "Don't save", then the confirmation's first button.
    if (!_moveCamera(3) || !_click(_wx(l.dontSaveX), _wy(l.dontSaveY)))
        return false;
    _saveFrame("Confirm");
    const auto box = _dialog();
    if (!box) {
        std::fprintf(stderr, "emap-e2e: no confirmation to give up\n");
        return false;
    }
    const int yesX = box->x + box->width - YesFromRight,
              yesY = box->y + box->height - ButtonFromBottom;
    if (!_timedClick("GiveUp", yesX, yesY))
        return false;
    _peakMiB = _peakMemoryMiB();
    std::printf("  %-11s %9.1f MiB\n", "VmHWM", _peakMiB);
    return true;
}

bool parseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--client")
            options->client = value;
        else if (name == "--cache")
            options->cache = value;
        else if (name == "--out")
            options->out = value;
        else if (name == "--frames")
            options->frames = value;
        else if (name == "--runs")
            options->runs = std::max(1, std::atoi(value.c_str()));
        else if (name == "--scales") {
            options->scales.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                options->scales.push_back(std::atoi(item.c_str()));
        } else {
            return false;
        }
    }
    return (argc % 2) == 1 && !options->client.empty() && !options->cache.empty() &&
           !options->out.empty();
}

// Seeds the cached database of `scale` cameras unless it is there and newer than the client
// (a rebuilt client may seed differently).
bool seedCache(const Options& options, int scale, const fs::path& database)
{
    std::error_code error;
    if (fs::exists(database, error) &&
        fs::last_write_time(database, error) > fs::last_write_time(options.client, error))
        return true;
    const fs::path folder = database.parent_path();
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    std::printf("seeding %d cameras into %s\n", scale, database.c_str());
    std::fflush(stdout);
    const pid_t pid =
        startClient(options.client, "offscreen", folder / "seed.ini", folder / "seed.log",
                    {"--demo-scale", std::to_string(scale), "--database", database.string(),
                     "--no-gui-errors", "--quit-after", "1"});
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !fs::exists(database, error)) {
        std::fprintf(stderr, "emap-e2e: seeding %d cameras failed (see %s)\n", scale,
                     (folder / "seed.log").c_str());
        fs::remove(database, error);
        return false;
    }
    fs::remove(folder / "seed.ini", error);
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string jsonNumber(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// The measured runs of one figure at one scale.
struct Samples
{
    std::vector<double> values;
};

// Writes the figures as the benchmarks write theirs (binary, figures, cases), so that the
// report reads them alike. Returns false when a target was missed or a figure is missing.
bool writeReport(const Options& options, const std::map<std::string, Samples>& samples)
{
    bool good = true;
    std::ostringstream figures, cases;
    const char* figureSeparator = "";
    const char* caseSeparator = "";
    const auto addCase = [&](const std::string& subject, const std::vector<double>& values,
                             const char* unit) {
        const double m = median(values);
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        const double seconds = std::string(unit) == "ms" ? m / 1e3 : 0;
        cases << caseSeparator << "\n    " << jsonText(subject) << ": {\"time\": " << jsonNumber(m)
              << ", \"unit\": " << jsonText(unit) << ", \"seconds\": " << jsonNumber(seconds)
              << ", \"counters\": {\"runs\": " << values.size() << ", \"min\": " << jsonNumber(*lo)
              << ", \"max\": " << jsonNumber(*hi) << "}}";
        caseSeparator = ",";
        return m;
    };
    for (int scale : options.scales) {
        const std::string count = std::to_string(scale);
        for (const StepInfo& step : s_steps) {
            const std::string subject = std::string("E2E_") + step.key + "/" + count;
            figures << figureSeparator << "\n    {\"kind\": \"time\", \"what\": "
                    << jsonText(std::string(step.what) + ", " + count + " cameras")
                    << ", \"subject\": " << jsonText(subject);
            figureSeparator = ",";
            const double limitMs = stepLimitMs(step, scale);
            const bool judged = limitMs > 0;
            if (judged)
                figures << ", \"limit\": " << jsonNumber(limitMs);
            const auto found = samples.find(subject);
            if (found == samples.end() || found->second.values.empty()) {
                figures << "}";
                good = false;
                continue;
            }
            const double ms = addCase(subject, found->second.values, "ms");
            figures << ", \"value\": " << jsonNumber(ms);
            if (judged) {
                figures << ", \"ok\": " << (ms <= limitMs ? "true" : "false");
                good = good && ms <= limitMs;
            }
            figures << "}";
        }
        const std::string subject = "E2E_PeakMemory/" + count;
        figures << figureSeparator << "\n    {\"kind\": \"counter\", \"what\": "
                << jsonText("peak memory of the client (VmHWM), " + count + " cameras")
                << ", \"subject\": " << jsonText(subject) << ", \"counter\": \"MiB\"";
        const auto found = samples.find(subject);
        if (found != samples.end() && !found->second.values.empty())
            figures << ", \"value\": " << jsonNumber(addCase(subject, found->second.values, "MiB"));
        else
            good = false;
        figures << "}";
    }
    std::ofstream out(options.out);
    out << "{\n  \"binary\": \"emap-e2e\",\n  \"figures\": [" << figures.str()
        << "\n  ],\n  \"cases\": {" << cases.str() << "\n  }\n}\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "emap-e2e: cannot write %s\n", options.out.c_str());
        return false;
    }
    return good;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: emap-e2e --client PATH --cache DIR --out FILE.json "
                             "[--scales 1000,10000,100000] [--runs 3] [--frames DIR]\n");
        return 2;
    }
    XScreen screen;
    if (!screen.isOpen()) {
        std::fprintf(stderr, "emap-e2e: cannot open the display\n");
        return 2;
    }
    if (!options.frames.empty())
        fs::create_directories(options.frames);
    std::map<std::string, Samples> samples;
    for (int scale : options.scales) {
        const std::string count = std::to_string(scale);
        const fs::path db = fs::path(options.cache) / count / "emap.sqlite";
        if (!seedCache(options, scale, db))
            continue;
        for (int run = 1; run <= options.runs; ++run) {
            // A copy per run: the run saves into it.
            const fs::path folder =
                fs::temp_directory_path() /
                ("emap-e2e-" + std::to_string(getpid()) + "-" + count + "-" + std::to_string(run));
            std::error_code error;
            fs::remove_all(folder, error);
            fs::create_directories(folder);
            fs::copy_file(db, folder / "emap.sqlite");
            fs::copy(db.parent_path() / "samples", folder / "samples", fs::copy_options::recursive);
            std::printf("%d cameras, run %d\n", scale, run);
            std::fflush(stdout);
            {
                ClientRun client(screen, options, scale, run);
                if (!client.execute(folder / "emap.sqlite")) {
                    // Kept for a look at the client's output.
                    std::fprintf(stderr, "emap-e2e: the run is kept in %s\n", folder.c_str());
                    continue;
                }
                for (const auto& [key, ms] : client.times())
                    samples["E2E_" + key + "/" + count].values.push_back(ms);
                if (client.peakMemoryMiB() > 0)
                    samples["E2E_PeakMemory/" + count].values.push_back(client.peakMemoryMiB());
            }
            fs::remove_all(folder, error);
        }
    }
    return writeReport(options, samples) ? 0 : 1;
}
