#pragma once

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QTcpSocket;

// What one connection of the sandbox's HTTP server may do.
struct ConnectionLimits
{
    qint64 maxBodyBytes = 256 * 1024; // a larger body is refused (413) before it is read
    qint64 maxHeadBytes = 16 * 1024;  // a larger request head is refused (431)
    // A connection that has not brought a whole request within this time of opening or of its last
    // request is closed, unless the server still owes it an answer.
    int idleTimeoutMs = 60 * 1000;
};

// The listening socket of the sandbox's HTTP server. Each connection it accepts gets a guard that
// follows the requests on it along with the HTTP server: a head or body over the limits is answered
// with an error and the connection closed before the rest is read, and an idle or stalled connection
// is closed after the time-out.
//
// It accepts connections itself rather than through QTcpServer, which keeps trying at once while the
// process is out of file descriptors (the listening socket stays readable) and spins. Here accepting
// pauses, and is tried again after a short wait, when fewer than SpareDescriptors would be left: the
// database's journal files and the rest of the process keep the descriptors they need.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    // answerOwed tells whether the server still holds back an answer for a connection (a delayed or
    // held answer); such a connection is not idle. log receives a line when accepting pauses.
    GuardedTcpServer(ConnectionLimits limits, std::function<bool(const QTcpSocket *)> answerOwed,
                     std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~GuardedTcpServer() override;

    // Listens on the address and port (0 picks one) and starts accepting; false on failure (see
    // errorString()).
    bool open(const QHostAddress &address, quint16 port);

    static constexpr int AcceptRetryMs = 250;
    static constexpr int SpareDescriptors = 8;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void acceptPending();
    bool haveSpareDescriptors() const;
    void pause(const QString &reason);

    ConnectionLimits m_limits;
    std::function<bool(const QTcpSocket *)> m_answerOwed;
    std::function<void(const QString &)> m_log;
    int m_listenFd = -1; // a duplicate of the listening socket, for accepting
    QSocketNotifier *m_acceptNotifier = nullptr;
    QTimer m_resume;
    QElapsedTimer m_lastLogged; // the pause is logged at most once a minute
    static constexpr qint64 LogEveryMs = 60 * 1000;
};
