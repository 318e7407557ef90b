// Fixtures of the preview tests: short clips made with ffmpeg and a local HTTP server that
// either streams a file once or accepts connections without ever answering.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace ClipFixture {

constexpr int ClipWidth = 320;
constexpr int ClipHeight = 240;
constexpr int ClipFrames = 50; // 2 s at 25 frames per second

// Writes a ClipWidth x ClipHeight test pattern of ClipFrames frames to path. The container
// follows the file name (.mp4, .mkv); H.264 when ffmpeg has libx264, MPEG-4 part 2 otherwise.
// False with error set when ffmpeg is missing or fails.
inline bool makeClip(const QString& path, QString* error)
{
    auto run = [error](const QStringList& arguments) {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
        if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(60000)) {
            *error = QStringLiteral("ffmpeg did not run: ") + ffmpeg.errorString();
            return false;
        }
        *error = QString::fromLocal8Bit(ffmpeg.readAll());
        return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    };
    const QStringList source = {
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1x%2:rate=25").arg(ClipWidth).arg(ClipHeight),
        QStringLiteral("-frames:v"),
        QString::number(ClipFrames),
        QStringLiteral("-pix_fmt"),
        QStringLiteral("yuv420p")};
    if (run(source + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), path}))
        return true;
    return run(source + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), path});
}

// An HTTP server on 127.0.0.1 with a port of its own, running in a thread of its own. Serving:
// every request gets the whole file and the connection is closed, so a player sees the
// stream end, except that the first notFound requests are answered 404. Silent: connections
// are accepted and never answered, so a player stays connecting. Counts connections and the
// connections that the client closed.
class HttpServer
{
public:
    enum Mode
    {
        Serving,
        Silent
    };

    HttpServer(Mode mode, const QString& filePath = QString(), int notFound = 0)
        : _mode(mode), _notFound(notFound)
    {
        if (!filePath.isEmpty()) {
            QFile file(filePath);
            if (file.open(QIODevice::ReadOnly))
                _body = file.readAll();
        }
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (_listener < 0 ||
            ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(_listener, 8) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { run(); });
    }

    ~HttpServer()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        for (int fd : _open)
            ::close(fd);
        if (_listener >= 0)
            ::close(_listener);
    }

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool isListening() const { return _port != 0; }
    quint16 port() const { return _port; }
    int connections() const { return _connections; }
    int closedByClient() const { return _closedByClient; }

private:
    void run()
    {
        while (!_stop) {
            std::vector<pollfd> fds;
            fds.push_back({_listener, POLLIN, 0});
            for (int fd : _open)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    readFrom(fds[i].fd);
            }
        }
    }

    void accept()
    {
        const int fd = ::accept(_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        ++_connections;
        // A client that stops reading must not hold the server thread.
        timeval timeout{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        _open.push_back(fd);
        _requests.emplace_back();
    }

    void readFrom(int fd)
    {
        size_t index = 0;
        while (_open[index] != fd)
            ++index;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            ++_closedByClient;
            drop(index);
            return;
        }
        _requests[index].append(buffer, int(n));
        if (_mode == Silent || !_requests[index].contains("\r\n\r\n"))
            return;
        const bool notFound = _answered < _notFound;
        ++_answered;
        const QByteArray body = notFound ? QByteArray() : _body;
        const QByteArray reply =
            (notFound ? QByteArray("HTTP/1.0 404 Not Found\r\n")
                      : QByteArray("HTTP/1.0 200 OK\r\nContent-Type: video/x-matroska\r\n")) +
            "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
            body;
        qsizetype sent = 0;
        while (sent < reply.size()) {
            const ssize_t m =
                ::send(fd, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
            if (m <= 0)
                break;
            sent += m;
        }
        drop(index);
    }

    void drop(size_t index)
    {
        ::close(_open[index]);
        _open.erase(_open.begin() + long(index));
        _requests.erase(_requests.begin() + long(index));
    }

    const Mode _mode;
    const int _notFound;
    QByteArray _body;
    int _listener = -1;
    quint16 _port = 0;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<int> _connections{0};
    std::atomic<int> _closedByClient{0};
    // Touched by the server thread only, and by the destructor after it has joined.
    std::vector<int> _open;
    std::vector<QByteArray> _requests;
    int _answered = 0;
};

} // namespace ClipFixture
