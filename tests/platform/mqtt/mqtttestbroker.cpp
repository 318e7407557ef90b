// The tests' private mosquitto broker and publisher.
#include "mqtttestbroker.h"

#include <pgtestserver.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}
} // namespace

MqttTestBroker::MqttTestBroker(const Options& options) : _options(options)
{
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.setWorkingDirectory(_dir.path());
}

MqttTestBroker::~MqttTestBroker()
{
    stop();
}

QString MqttTestBroker::log() const
{
    QFile file(_dir.filePath(QStringLiteral("broker.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool MqttTestBroker::start()
{
    if (isRunning())
        return true;
    QByteArray conf;
    // As root the broker would switch to its own user, who cannot read the temporary folder.
    if (::geteuid() == 0)
        conf += "user root\n";
    conf += "persistence true\npersistence_location " + QFile::encodeName(_dir.path()) +
            "/\nautosave_interval 0\n";
    conf += "log_dest file " + QFile::encodeName(_dir.filePath(QStringLiteral("broker.log"))) +
            "\nlog_type all\n";
    // A flood must reach the client whole: the broker neither drops nor holds back.
    conf += "max_queued_messages 0\nmax_inflight_messages 1000\n";
    conf += "per_listener_settings false\n";
    if (!_options.password.isEmpty()) {
        const QString passwords = _dir.filePath(QStringLiteral("passwords"));
        if (QProcess::execute(QStringLiteral("mosquitto_passwd"),
                              {QStringLiteral("-c"), QStringLiteral("-b"), passwords, _options.user,
                               _options.password}) != 0) {
            _error = QStringLiteral("mosquitto_passwd failed (scripts/setup installs mosquitto)");
            return false;
        }
        conf += "allow_anonymous false\npassword_file " + QFile::encodeName(passwords) + "\n";
    } else {
        conf += "allow_anonymous true\n";
    }
    // A port found free may be taken before the broker binds it; a restart keeps its port,
    // which the clients know.
    const bool firstStart = _port == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (firstStart)
            _port = freeLoopbackPort();
        QByteArray listener = "listener " + QByteArray::number(_port) + " 127.0.0.1\n";
        if (!_options.tlsCert.isEmpty())
            listener += "certfile " + QFile::encodeName(_options.tlsCert) + "\nkeyfile " +
                        QFile::encodeName(_options.tlsKey) + "\n";
        const QString confPath = _dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(confPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(conf + listener) < 0) {
            _error = QStringLiteral("cannot write %1").arg(confPath);
            return false;
        }
        file.close();
        _process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), confPath});
        if (!_process.waitForStarted(10000)) {
            _error = QStringLiteral("mosquitto does not start (scripts/setup installs it): %1")
                         .arg(_process.errorString());
            return false;
        }
        // Polls the port: the broker says nothing on a pipe when it is ready.
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && isRunning() && !accepts(_port))
            QThread::msleep(10);
        if (isRunning() && accepts(_port)) {
            _error.clear();
            return true;
        }
        _process.kill();
        _process.waitForFinished();
        _error = QStringLiteral("mosquitto did not listen on %1: %2 %3")
                     .arg(_port)
                     .arg(QString::fromUtf8(_process.readAll()), log().right(2000));
        if (!firstStart)
            break;
    }
    return false;
}

void MqttTestBroker::stop()
{
    if (!isRunning())
        return;
    _process.terminate();
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished();
    }
}

void MqttTestBroker::stopAndWipe()
{
    stop();
    QFile::remove(_dir.filePath(QStringLiteral("mosquitto.db")));
}

MqttTestPublisher::MqttTestPublisher(int port, const QString& user, const QString& password)
{
    mosquitto_lib_init();
    _mosq = mosquitto_new(nullptr, true, this);
    if (!_mosq)
        return;
    mosquitto_publish_callback_set(_mosq, &MqttTestPublisher::onPublish);
    if (!user.isEmpty())
        mosquitto_username_pw_set(_mosq, user.toUtf8().constData(), password.toUtf8().constData());
    _connected = mosquitto_connect(_mosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                 mosquitto_loop_start(_mosq) == MOSQ_ERR_SUCCESS;
}

MqttTestPublisher::~MqttTestPublisher()
{
    if (_mosq) {
        if (_connected) {
            mosquitto_disconnect(_mosq);
            mosquitto_loop_stop(_mosq, false);
        }
        mosquitto_destroy(_mosq);
    }
}

void MqttTestPublisher::onPublish(mosquitto*, void* self, int)
{
    ++static_cast<MqttTestPublisher*>(self)->_acknowledged;
}

bool MqttTestPublisher::publish(const QString& topic, const QByteArray& payload, bool retain,
                                int qos)
{
    if (!_connected)
        return false;
    const int rc = mosquitto_publish(_mosq, nullptr, topic.toUtf8().constData(),
                                     int(payload.size()), payload.constData(), qos, retain);
    if (rc == MOSQ_ERR_SUCCESS && qos > 0)
        ++_queued;
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttTestPublisher::flush(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (_acknowledged < _queued && !deadline.hasExpired())
        QThread::msleep(5);
    return _acknowledged >= _queued;
}

} // namespace TestSupport
