#pragma once

#include <QElapsedTimer>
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
    // request, while its answers have all gone out, is closed, unless the server still owes it an
    // answer or its answers are still going out.
    int idleTimeoutMs = 60 * 1000;
    // While more than this of a connection's answers waits to go out (the peer does not read them),
    // the server reads no further request from it.
    qint64 maxUnsentBytes = 64 * 1024;
};

// The listening socket of the sandbox's HTTP server. Each connection it accepts gets a guard that
// follows the requests on it along with the HTTP server: a head or body over the limits is answered
// with an error and the connection closed before the rest is read, and an idle or stalled connection
// is closed after the time-out. A connection is read at most a request of the largest size ahead, and
// not at all while its unread answers are over maxUnsentBytes, so a peer that sends and never reads
// holds a bounded amount and is then closed as idle. A WebSocket opening request ends the HTTP
// conversation: bytes that come after it before the server has taken it close the connection without
// an answer.
//
// New connections are taken only while at least SpareDescriptors would be left for the rest of the
// process (the database's journal files, logging). QTcpServer cannot be left to run out and report
// it: once a drained queue has set the listening socket's error to the temporary kind, Qt 6.4 never
// reports an accept that fails for lack of descriptors (no acceptError) and tries again at once,
// spinning on the listening socket, which stays readable. So after each connection it takes, the
// server looks at what is left and pauses accepting when too little; waiting connections stay
// queued, and accepting resumes when a connection ends or, at the latest, after AcceptRetryMs. An
// accept error that Qt does report (it pauses by itself then) is met the same way.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    // answerOwed tells whether the server still holds back an answer for a connection (a delayed or
    // held answer); such a connection is not idle. log receives a line when accepting pauses.
    GuardedTcpServer(ConnectionLimits limits, std::function<bool(const QTcpSocket *)> answerOwed,
                     std::function<void(const QString &)> log, QObject *parent = nullptr);

    static constexpr int AcceptRetryMs = 250;
    static constexpr int SpareDescriptors = 8;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool haveSpareDescriptors() const;
    void pause(const QString &reason);
    void resumeWhenSpare();

    ConnectionLimits m_limits;
    std::function<bool(const QTcpSocket *)> m_answerOwed;
    std::function<void(const QString &)> m_log;
    int m_maxPending = 0; // the pending-connection limit while accepting
    bool m_paused = false;
    QTimer m_resume;
    QElapsedTimer m_lastLogged; // the pause is logged at most once a minute
    static constexpr qint64 LogEveryMs = 60 * 1000;
};
