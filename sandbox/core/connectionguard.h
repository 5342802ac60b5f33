#pragma once

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QTcpSocket;

// What one connection of the sandbox's HTTP server may do.
struct ConnectionLimits
{
    qint64 maxBodyBytes = 1024 * 1024; // a larger body is refused (413) before it is read
    qint64 maxHeadBytes = 16 * 1024;   // a larger request head is refused (431)
    // A connection that has not brought a whole request within this time of opening or of its last
    // request is closed, unless the server still owes it an answer.
    int idleTimeoutMs = 60 * 1000;
};

// The listening socket of the sandbox's HTTP server. Each connection it accepts gets a guard that
// follows the requests on it along with the HTTP server: a head or body over the limits is answered
// with an error and the connection closed before the rest is read, and an idle or stalled connection
// is closed after the time-out. When the process runs out of file descriptors, accepting pauses and
// is tried again after a short wait instead of spinning on the listening socket.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    // answerOwed tells whether the server still holds back an answer for a connection (a delayed or
    // held answer); such a connection is not idle. log receives a line when accepting pauses.
    GuardedTcpServer(ConnectionLimits limits, std::function<bool(const QTcpSocket *)> answerOwed,
                     std::function<void(const QString &)> log, QObject *parent = nullptr);

    static constexpr int AcceptRetryMs = 250;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onAcceptError(QAbstractSocket::SocketError error);

    ConnectionLimits m_limits;
    std::function<bool(const QTcpSocket *)> m_answerOwed;
    std::function<void(const QString &)> m_log;
    QTimer m_resume;
    QElapsedTimer m_lastLogged; // the pause is logged at most once a minute
    static constexpr qint64 LogEveryMs = 60 * 1000;
};
