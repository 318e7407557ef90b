// One probe of a stream address over the network: an RTSP DESCRIBE or an HTTP GET, read up to
// the answer's headers. Used by StreamHealthProbe, which bounds its time.
#pragma once

#include "livestatetypes.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QTcpSocket;

// One request, DESCRIBE for RTSP and GET for HTTP, on a socket of its own (TLS for rtsps and
// https), read up to the end of the answer's headers and never more than the cap. When the
// address carries credentials, one authentication challenge (Basic or Digest) is answered.
class StreamProbeJob : public QObject
{
    Q_OBJECT

public:
    StreamProbeJob(const QUrl& url, int maxAnswerBytes, QObject* parent = nullptr);
    // Begins asking; finished() follows once, unless the job is deleted first.
    void start();

    static bool isRtsp(const QUrl& url);
    static bool isHttp(const QUrl& url);

signals:
    void finished(ZnLive::State state, const QString& reason);

private:
    void _send(const QByteArray& authorization);
    void _read();
    void _answered(int status, const QByteArray& phrase, const QByteArray& headers);
    QByteArray _authorization(const QByteArray& headers) const;
    void _done(ZnLive::State state, const QString& reason);

    QUrl _url;
    bool _rtsp;
    QByteArray _method;
    QByteArray _target; // the request's target: the whole address for RTSP, path and query for HTTP
    int _maxAnswerBytes;
    QTcpSocket* _socket = nullptr;
    QByteArray _answer;
    int _skip = 0; // bytes of a challenge's body still to come
    int _cseq = 0;
    bool _triedCredentials = false;
    bool _finished = false;
};
