// The network probes: an RTSP DESCRIBE or an HTTP GET on a socket of their own, read no further
// than the answer's headers and never more than the cap.
#include "streamprobejob.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Reasons are filed under the probe's name: the operator reads them as the probe's words.
QString reasonText(const char* text)
{
    // The context must be the one named in the QT_TRANSLATE_NOOP calls below: they only mark the
    // text for extraction, and the lookup happens here.
    return QCoreApplication::translate("StreamHealthProbe", text);
}

// The status phrase as a reason may show it: printable ASCII, short.
QString phraseText(const QByteArray& phrase)
{
    QByteArray printable;
    // Bytes from 0x80 up fail the test whether char is signed or not, and control characters fail
    // it too: "Not\tFound" is shown as "Not?Found".
    for (const char c : phrase.left(64))
        printable += (c >= 0x20 && c < 0x7f) ? c : '?';
    return QString::fromLatin1(printable.trimmed());
}

QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The value of each header called name (case-insensitive), in order.
QList<QByteArray> headerValues(const QByteArray& headers, const QByteArray& name)
{
    QList<QByteArray> values;
    // Splitting at '\n' serves both line endings, as trimmed() drops the '\r'. Only the first
    // colon separates, so a value may hold more of them; a line that begins with a colon has no
    // name and is passed over.
    for (const QByteArray& line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            values.append(line.mid(colon + 1).trimmed());
    }
    return values;
}

// The key=value and key="value" pairs of a challenge, keys lower-cased.
QHash<QByteArray, QByteArray> challengeParameters(const QByteArray& challenge)
{
    // For realm="cam, 1", nonce=ab the first pass reads realm up to its closing quote, keeping the
    // comma inside, and the second reads nonce up to the end. Each pass moves i beyond an '=', so
    // the loop ends on any input; a repeated key keeps its last value.
    QHash<QByteArray, QByteArray> parameters;
    int i = 0;
    const int n = challenge.size();
    while (i < n) {
        while (i < n && (challenge.at(i) == ',' || challenge.at(i) == ' '))
            ++i;
        const int eq = challenge.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray key = challenge.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray value;
        if (i < n && challenge.at(i) == '"') {
            ++i;
            while (i < n && challenge.at(i) != '"') {
                // A backslash escapes the next character, so \" does not close the value.
                if (challenge.at(i) == '\\' && i + 1 < n)
                    ++i;
                value += challenge.at(i++);
            }
            // Steps over the closing quote. Where it is missing, i ends up beyond n, which the
            // loop conditions allow for.
            ++i;
        } else {
            const int comma = challenge.indexOf(',', i);
            const int end = comma < 0 ? n : comma;
            value = challenge.mid(i, end - i).trimmed();
            i = end;
        }
        parameters.insert(key, value);
    }
    return parameters;
}

QByteArray quotedText(const QByteArray& value)
{
    QByteArray quoted = value;
    // Backslashes first: the other way round, those added before the quotes would be doubled. a"b
    // becomes a\"b.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// A socket failure in the operator's words (never the address: it may carry a password).
QString socketReason(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "connection refused"));
    case QAbstractSocket::HostNotFoundError:
        return reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "host not found"));
    case QAbstractSocket::RemoteHostClosedError:
        // Shown only when the server closes before a verdict; a close after one is ignored by
        // _done.
        return reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe",
                                            "the server closed the connection without an answer"));
    case QAbstractSocket::NetworkError:
        return reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "network unreachable"));
    case QAbstractSocket::SslHandshakeFailedError:
        return reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "TLS handshake failed"));
    default:
        return reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "network error %1"))
            .arg(int(error));
    }
}

bool hasScheme(const QUrl& url, std::initializer_list<const char*> schemes)
{
    for (const char* scheme : schemes)
        if (url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool StreamProbeJob::isRtsp(const QUrl& url)
{
    // StreamHealthProbe picks the probe with these same tests, so an address it accepts has a
    // protocol here. All four schemes use a TCP socket; only rtsps adds TLS.
    return hasScheme(url, {"rtsp", "rtspt", "rtspu", "rtsps"});
}

bool StreamProbeJob::isHttp(const QUrl& url)
{
    return hasScheme(url, {"http", "https"});
}

// _method is initialised from _rtsp, which works because _rtsp is declared before it in the class.
StreamProbeJob::StreamProbeJob(const QUrl& url, int maxAnswerBytes, QObject* parent)
    : QObject(parent), _url(url), _rtsp(isRtsp(url)), _method(_rtsp ? "DESCRIBE" : "GET"),
      _maxAnswerBytes(maxAnswerBytes)
{
    if (_rtsp) {
        _target = url.adjusted(QUrl::RemoveUserInfo).toEncoded();
    } else {
        _target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (_target.isEmpty())
            _target = "/";
    }
}

void StreamProbeJob::start()
{
    const bool tls = hasScheme(_url, {"rtsps", "https"});
    // A port in the address wins; the defaults are used only when it names none.
    const quint16 port = quint16(_url.port(_rtsp ? (tls ? 322 : 554) : (tls ? 443 : 80)));
    if (tls) {
        auto* socket = new QSslSocket(this);
        // The request waits for encrypted(), not connected(), so nothing is written before the
        // handshake has succeeded. The first request carries no credentials even if the address
        // has some: the scheme to use is known only from the challenge.
        connect(socket, &QSslSocket::encrypted, this, [this]() { _send(QByteArray()); });
        _socket = socket;
        socket->connectToHostEncrypted(_url.host(), port);
    } else {
        _socket = new QTcpSocket(this);
        connect(_socket, &QTcpSocket::connected, this, [this]() { _send(QByteArray()); });
        _socket->connectToHost(_url.host(), port);
    }
    // The answer is read as it comes, never more than the cap: the socket buffers no more.
    _socket->setReadBufferSize(_maxAnswerBytes);
    connect(_socket, &QTcpSocket::readyRead, this, &StreamProbeJob::_read);
    // Covers failures at any stage, from the host lookup to a close in the middle of an answer.
    // There is no timer here; the owner bounds the time and deletes the job, and the socket goes
    // with it as its child.
    connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        _done(ZnLive::State::Offline, socketReason(error));
    });
}

void StreamProbeJob::_send(const QByteArray& authorization)
{
    QByteArray request = _method + ' ' + _target;
    if (_rtsp) {
        // CSeq numbers the requests of a connection: 1 for the first, 2 for the one that answers a
        // challenge.
        request +=
            " RTSP/1.0\r\nCSeq: " + QByteArray::number(++_cseq) + "\r\nAccept: application/sdp\r\n";
    } else {
        // The authority as the address gives it: an IPv6 literal keeps its brackets.
        const QByteArray host = _url.adjusted(QUrl::RemoveUserInfo)
                                    .toEncoded(QUrl::RemoveScheme | QUrl::RemovePath |
                                               QUrl::RemoveQuery | QUrl::RemoveFragment)
                                    .mid(2);
        request += " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n";
    }
    request += "User-Agent: ZnStreamProbe\r\n";
    if (!authorization.isEmpty())
        request += "Authorization: " + authorization + "\r\n";
    // The empty line ends the headers; without it the server would go on waiting for more of them.
    _socket->write(request + "\r\n");
}

void StreamProbeJob::_read()
{
    // Asks for one byte beyond the cap: a size above _maxAnswerBytes then shows that the answer is
    // too long, while one of exactly the cap may still be complete.
    _answer += _socket->read(qMax(0, _maxAnswerBytes - int(_answer.size())) + 1);
    // The body of a challenge answered, before the next answer.
    const int skipped = qMin(_skip, int(_answer.size()));
    _answer.remove(0, skipped);
    _skip -= skipped;
    if (_answer.isEmpty())
        return;
    const QByteArray prefix = _rtsp ? "RTSP/1." : "HTTP/1.";
    const QString notAnAnswer =
        _rtsp ? reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "not an RTSP answer"))
              : reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "not an HTTP answer"));
    // Compares only as many bytes as have come: "HT" may still become an HTTP answer, while a
    // wrong first byte gives a verdict at once instead of waiting for the timeout.
    const int n = qMin(int(_answer.size()), int(prefix.size()));
    if (!_answer.startsWith(prefix.left(n))) {
        _done(ZnLive::State::Offline, notAnAnswer);
        return;
    }
    int end = _answer.indexOf("\r\n\r\n");
    int separator = 4;
    if (end < 0) {
        // Some servers end their lines with a bare '\n'; their empty line is then two bytes long,
        // not four.
        end = _answer.indexOf("\n\n");
        separator = 2;
    }
    if (end < 0) {
        // No end of the headers yet: either the cap is passed, or the next readyRead continues
        // with what _answer holds.
        if (_answer.size() > _maxAnswerBytes)
            _done(ZnLive::State::Offline,
                  reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "the answer is too long")));
        return;
    }
    const int lineEnd = _answer.indexOf('\n');
    const QByteArray statusLine = _answer.left(lineEnd).trimmed();
    const QByteArray headers = _answer.mid(lineEnd + 1, end - lineEnd);
    // "RTSP/1.0 200 OK", "HTTP/1.1 404 Not Found"
    const int firstSpace = statusLine.indexOf(' ');
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the code is the 3 bytes from 9.
    // Without a phrase there is no second space, and -1 takes the rest of the line.
    const int secondSpace = statusLine.indexOf(' ', firstSpace + 1);
    const QByteArray code =
        statusLine.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1);
    bool ok = false;
    const int status = code.toInt(&ok);
    if (firstSpace < 0 || code.size() != 3 || !ok) {
        _done(ZnLive::State::Offline, notAnAnswer);
        return;
    }
    // What stays is the start of the body. _answered needs that when it answers a challenge, to
    // know how much of the body is still to come.
    _answer.remove(0, end + separator);
    _answered(status, secondSpace < 0 ? QByteArray() : statusLine.mid(secondSpace + 1), headers);
}

void StreamProbeJob::_answered(int status, const QByteArray& phrase, const QByteArray& headers)
{
    // RTSP: 200 only. HTTP: any success, and a redirect (the server is there and answers).
    if (status == 200 || (!_rtsp && (status / 100 == 2 || status / 100 == 3))) {
        _done(ZnLive::State::Online, QString());
        return;
    }
    if (status == 401 || (!_rtsp && status == 403)) {
        // Without credentials, a challenge says the server is up and guards its streams.
        if (_url.userName().isEmpty()) {
            _done(ZnLive::State::Online, QString());
            return;
        }
        // The flag is set before the attempt, so a second 401 falls through to the refusal below
        // and the exchange cannot loop. A 403 gets no second try, and neither does a challenge for
        // which _authorization finds no usable scheme.
        if (status == 401 && !_triedCredentials) {
            _triedCredentials = true;
            const QByteArray authorization = _authorization(headers);
            if (!authorization.isEmpty()) {
                // Skips the challenge's body, if any, before the next answer.
                const QList<QByteArray> length = headerValues(headers, "Content-Length");
                // A missing, negative or unreadable length counts as 0, a huge one as the cap.
                // With a length of 120 and 50 bytes already here, those 50 are dropped and _read
                // discards the next 70.
                _skip = length.isEmpty() ? 0 : qBound(0, length.first().toInt(), _maxAnswerBytes);
                const int skipped = qMin(_skip, int(_answer.size()));
                _answer.remove(0, skipped);
                _skip -= skipped;
                // Sent on the same connection; the next answer comes back through _read and is
                // parsed like the first.
                _send(authorization);
                return;
            }
        }
        _done(ZnLive::State::Offline,
              (_rtsp ? reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe",
                                                    "credentials refused (RTSP %1 %2)"))
                     : reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe",
                                                    "credentials refused (HTTP %1 %2)")))
                  .arg(status)
                  .arg(phraseText(phrase)));
        return;
    }
    _done(ZnLive::State::Offline,
          (_rtsp ? reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "RTSP %1 %2"))
                 : reasonText(QT_TRANSLATE_NOOP("StreamHealthProbe", "HTTP %1 %2")))
              .arg(status)
              .arg(phraseText(phrase)));
}

QByteArray StreamProbeJob::_authorization(const QByteArray& headers) const
{
    // Decoded, because the address writes reserved characters as escapes: p%40ss is the password
    // p@ss.
    const QByteArray user = _url.userName(QUrl::FullyDecoded).toUtf8();
    const QByteArray password = _url.password(QUrl::FullyDecoded).toUtf8();
    QByteArray basic;
    for (const QByteArray& challenge : headerValues(headers, "WWW-Authenticate")) {
        const int space = challenge.indexOf(' ');
        const QByteArray scheme = challenge.left(space < 0 ? challenge.size() : space).toLower();
        if (scheme == "basic") {
            // Kept as the fallback while the remaining challenges are looked at: a usable Digest
            // wins in whichever order the server lists them, since Basic would send the password
            // itself.
            basic = "Basic " + (user + ':' + password).toBase64();
            continue;
        }
        if (scheme != "digest")
            continue;
        const QHash<QByteArray, QByteArray> p = challengeParameters(challenge.mid(space + 1));
        // A challenge that names no algorithm means MD5. Others are passed over, which leaves
        // Basic if it was offered and otherwise an empty result, that is, a refusal.
        const QByteArray algorithm = p.value("algorithm", "MD5");
        if (algorithm.compare("MD5", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray realm = p.value("realm");
        const QByteArray nonce = p.value("nonce");
        const QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
        // The server repeats this hash from the request it received, so method and target must be
        // exactly those _send writes, and uri below must be the same target.
        const QByteArray ha2 = md5Hex(_method + ':' + _target);
        QByteArray answer = "Digest username=" + quotedText(user) + ", realm=" + quotedText(realm) +
                            ", nonce=" + quotedText(nonce) + ", uri=" + quotedText(_target);
        // qop may be a list such as "auth,auth-int"; one entry must be exactly "auth".
        const bool qopAuth = p.value("qop").split(',').contains("auth");
        if (qopAuth) {
            const QByteArray cnonce =
                QByteArray::number(QRandomGenerator::global()->generate64(), 16);
            // The count of requests made with this nonce, as eight hex digits. It stays at 1
            // because a job answers one challenge only.
            const QByteArray nc = "00000001";
            answer +=
                ", qop=auth, nc=" + nc + ", cnonce=" + quotedText(cnonce) + ", response=" +
                quotedText(md5Hex(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2));
        } else {
            // The older form of Digest, for servers that offer no qop: neither a count nor a
            // client nonce enters the hash.
            answer += ", response=" + quotedText(md5Hex(ha1 + ':' + nonce + ':' + ha2));
        }
        // Handed back unchanged, as the server expects; left out when the challenge had none.
        if (p.contains("opaque"))
            answer += ", opaque=" + quotedText(p.value("opaque"));
        return answer;
    }
    return basic;
}

void StreamProbeJob::_done(ZnLive::State state, const QString& reason)
{
    // The first verdict wins. Data or a socket error may still arrive after it, until the owner's
    // deleteLater() takes effect.
    if (_finished)
        return;
    _finished = true;
    emit finished(state, reason);
}
