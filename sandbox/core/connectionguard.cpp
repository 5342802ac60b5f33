#include "connectionguard.h"

#include <QTcpSocket>

#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After a refusal the peer has this long to read the answer while what it still sends is discarded;
// closing at once would reset the connection and could drop the answer before the peer reads it.
constexpr int LingerMs = 2000;

// Follows the HTTP/1.1 requests on one connection, reading along with the HTTP server: one of its
// slots runs before the server's and looks at the bytes that came since, another runs after it. It
// knows where each request ends from the head's Content-Length, and refuses a head or body over the
// limits before the server reads any of it. While more than maxUnsentBytes of answers wait to go out
// (the peer does not read them), it lets the server read nothing more, and the socket reads no more
// than a request's worth ahead. After a WebSocket opening request no more HTTP comes: bytes that
// follow it before the server has taken it (frames sent without waiting for the 101) close the
// connection unanswered.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, QTcpServer *listener, const ConnectionLimits &limits,
                    const std::function<bool(const QTcpSocket *)> &answerOwed)
        : QObject(socket), m_socket(socket), m_limits(limits), m_answerOwed(answerOwed)
    {
        // The HTTP server keeps a request's bytes in the socket's buffer until it has all of them, so
        // the largest request must fit.
        socket->setReadBufferSize(m_limits.maxHeadBytes + m_limits.maxBodyBytes);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { onTimer(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { beforeServer(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
        // The HTTP server connects to the socket when it takes the new connection, on newConnection; a
        // slot connected after that runs after the server's.
        connect(
            listener, &QTcpServer::newConnection, this,
            [this] { connect(m_socket, &QTcpSocket::readyRead, this, [this] { afterServer(); }); },
            Qt::SingleShotConnection);
        m_timer.start(m_limits.idleTimeoutMs);
    }

private:
    enum class Stage
    {
        Head,
        Body,
        Upgraded, // a WebSocket opening request came: what follows is not HTTP
        Refused
    };

    void beforeServer()
    {
        if (m_stage == Stage::Refused)
            dropAllBut(m_lead);
        else
            followNewBytes();
        // Answers wait unread: the server reads no further request until they go out.
        if (m_socket->bytesToWrite() > m_limits.maxUnsentBytes && m_socket->bytesAvailable() > 0)
            holdBack();
    }

    void afterServer()
    {
        restore();
        m_lead = m_socket->bytesAvailable();
        // The requests kept before a refusal may all have their answers now.
        sendRefusalWhenDue();
    }

    // Follows the bytes that came since the last look; the bytes the server has not read begin with
    // the m_lead bytes followed before.
    void followNewBytes()
    {
        const qint64 unread = m_socket->bytesAvailable();
        if (unread <= m_lead)
            return;
        const qint64 serverAt = m_followed - m_lead; // where the server reads next, counted from the start
        const QByteArray bytes = m_socket->peek(unread).mid(m_lead);
        const qint64 base = m_followed;
        m_followed += bytes.size();
        m_lead = unread;
        if (follow(bytes, base))
            return;
        // Requests that came before the refused one still reach the server, and the refusal follows
        // their answers, as the peer expects answers in order.
        dropAllBut(std::max<qint64>(0, m_refusedAt - serverAt));
        sendRefusalWhenDue();
    }

    void onBytesWritten()
    {
        m_wrote = true;
        // Answers went out: once they are within the cap again, the server reads on.
        if (m_heldBack && m_socket->bytesToWrite() <= m_limits.maxUnsentBytes) {
            m_heldBack = false;
            QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
        }
        // An earlier answer went out: the refusal may follow it now.
        sendRefusalWhenDue();
        shutDownWhenSent();
    }

    void onTimer()
    {
        // Not idle: a connection that is owed an answer (a delayed or held one), one whose answers go
        // out, and one that brought requests whose answers have all gone out. One whose answers wait
        // and do not go out is idle, whatever it sends. A refusal waiting for earlier answers keeps
        // the connection as long as they do; once it is out, the time is the peer's to read it.
        const bool wrote = std::exchange(m_wrote, false);
        const bool requested = std::exchange(m_requested, false);
        const bool busy = m_answerOwed(m_socket) || (m_socket->bytesToWrite() > 0 ? wrote : requested);
        const bool refusalOut = m_stage == Stage::Refused && !m_refusal;
        if (busy && !refusalOut) {
            m_timer.start(m_limits.idleTimeoutMs);
            return;
        }
        if (m_refusal && m_socket->bytesAvailable() == 0) {
            sendRefusalWhenDue();
            return;
        }
        if (m_socket->bytesToWrite() > 0 || m_stage == Stage::Refused)
            m_socket->abort();
        else
            m_socket->disconnectFromHost();
        // The HTTP server deletes its sockets when they disconnect, but not one it has stopped
        // listening to after a request it could not parse.
        m_socket->deleteLater();
    }

    // Follows the new bytes, which begin at the given place of the connection's input; false when
    // the connection was refused.
    bool follow(const QByteArray &bytes, qint64 base)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (m_stage == Stage::Upgraded)
                return closeUnanswered();
            if (m_stage == Stage::Body) {
                const qint64 taken = std::min<qint64>(m_bodyLeft, bytes.size() - at);
                m_bodyLeft -= taken;
                at += qsizetype(taken);
                if (m_bodyLeft == 0)
                    requestDone();
                continue;
            }
            // Empty lines before a request are allowed.
            if (m_head.isEmpty()) {
                while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n'))
                    ++at;
                if (at == bytes.size())
                    break;
                m_headAt = base + at;
            }
            const qsizetype searchFrom = std::max<qsizetype>(0, m_head.size() - 3);
            const qsizetype room = qsizetype(m_limits.maxHeadBytes) + 4 - m_head.size();
            const qsizetype added = std::min(room, bytes.size() - at);
            m_head.append(bytes.constData() + at, added);
            const qsizetype end = headEnd(searchFrom);
            if (end < 0) {
                if (m_head.size() > m_limits.maxHeadBytes)
                    return refuse(431, "Request Header Fields Too Large", "请求头过大");
                at += added;
                continue;
            }
            at += end - (m_head.size() - added);
            m_head.truncate(end);
            if (m_head.size() > m_limits.maxHeadBytes)
                return refuse(431, "Request Header Fields Too Large", "请求头过大");
            if (!readHead())
                return false;
        }
        return true;
    }

    // The end of the head (after its empty line) in m_head, looking from the given index; -1 when
    // the head is not complete yet. Lines end with CR LF, or with a bare LF.
    qsizetype headEnd(qsizetype from) const
    {
        for (qsizetype i = from; i < m_head.size(); ++i) {
            if (m_head[i] != '\n')
                continue;
            if (i + 1 < m_head.size() && m_head[i + 1] == '\n')
                return i + 2;
            if (i + 2 < m_head.size() && m_head[i + 1] == '\r' && m_head[i + 2] == '\n')
                return i + 3;
        }
        return -1;
    }

    // Reads the body length from the complete head; false when the request was refused.
    bool readHead()
    {
        std::optional<qint64> length;
        QByteArray upgrade;
        bool connectionUpgrade = false;
        const QList<QByteArray> lines = m_head.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                return refuse(411, "Length Required", "请求需注明内容长度");
            // Repeated fields count as one list, as the HTTP server reads them.
            if (name == "upgrade")
                upgrade += (upgrade.isEmpty() ? "" : ", ") + value.toLower();
            if (name == "connection") {
                for (const QByteArray &option : value.split(','))
                    connectionUpgrade = connectionUpgrade || option.trimmed().toLower() == "upgrade";
            }
            if (name != "content-length")
                continue;
            bool ok = value.size() <= 18 && !value.isEmpty();
            for (const char c : value)
                ok = ok && c >= '0' && c <= '9';
            const qint64 n = ok ? value.toLongLong() : -1;
            if (!ok || (length && *length != n))
                return refuse(400, "Bad Request", "请求格式错误");
            length = n;
        }
        m_head.clear();
        // The HTTP server hands such a request to its WebSocket server, which answers 101.
        if (connectionUpgrade && upgrade == "websocket") {
            m_stage = Stage::Upgraded;
            m_openingAt = m_headAt;
            return true;
        }
        const qint64 bodyBytes = length.value_or(0);
        if (bodyBytes > m_limits.maxBodyBytes)
            return refuse(413, "Payload Too Large", "请求内容过大，请减少内容后重试");
        if (bodyBytes == 0) {
            requestDone();
        } else {
            m_stage = Stage::Body;
            m_bodyLeft = bodyBytes;
        }
        return true;
    }

    void requestDone()
    {
        m_stage = Stage::Head;
        // A whole request starts the idle time again, but while answers wait to go out it counts only
        // if they have gone out by the time it is up.
        if (m_socket->bytesToWrite() == 0)
            m_timer.start(m_limits.idleTimeoutMs);
        else
            m_requested = true;
    }

    // Refuses the request whose head began at m_headAt: it is answered with the status and a short
    // text once every earlier request on the connection has its answer, then the connection is
    // closed, and nothing from it on is read.
    bool refuse(int status, const char *reason, const char *text)
    {
        const QByteArray body = QByteArray(text);
        m_head.clear();
        return stop(m_headAt, "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    // The peer sent more after a WebSocket opening request without waiting for the 101: the opening
    // request is not answered, and the connection is closed once the requests before it have their
    // answers.
    bool closeUnanswered() { return stop(m_openingAt, QByteArray()); }

    bool stop(qint64 from, const QByteArray &lastWords)
    {
        m_stage = Stage::Refused;
        m_refusedAt = from;
        m_refusal = lastWords;
        return false;
    }

    // Writes the refusal once the server has read every request kept before it and owes no answer on
    // the connection (a delayed or held one).
    void sendRefusalWhenDue()
    {
        if (!m_refusal || m_socket->bytesAvailable() > 0 || m_answerOwed(m_socket))
            return;
        m_socket->write(*std::exchange(m_refusal, std::nullopt));
        m_timer.start(std::min(LingerMs, m_limits.idleTimeoutMs));
        shutDownWhenSent();
    }

    // Once the refusal is out, no more is sent, and the peer sees the end of the answer.
    void shutDownWhenSent()
    {
        if (m_stage == Stage::Refused && !m_refusal && m_socket->bytesToWrite() == 0 && !m_shutDown) {
            m_shutDown = true;
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        }
    }

    // Lets the server read nothing in this turn: the unread bytes are skipped in a transaction (the
    // server's own when it has one open for a request read in part), and restore() puts them back
    // once the server has looked. The socket, its buffer full, reads no more from the peer meanwhile.
    void holdBack()
    {
        m_held = m_socket->bytesAvailable();
        m_ownTransaction = !m_socket->isTransactionStarted();
        if (m_ownTransaction)
            m_socket->startTransaction();
        m_socket->skip(m_held);
        m_heldBack = true;
    }

    void restore()
    {
        if (m_held == 0)
            return;
        if (m_ownTransaction) {
            if (m_socket->isTransactionStarted())
                m_socket->rollbackTransaction();
        } else {
            m_socket->rollbackTransaction();
            const qint64 alreadyRead = m_socket->bytesAvailable() - m_held;
            m_socket->startTransaction();
            m_socket->skip(alreadyRead);
        }
        m_held = 0;
    }

    // Leaves the server only the first bytes of what it has not read yet, dropping the rest.
    void dropAllBut(qint64 keep)
    {
        if (keep == 0) {
            if (m_socket->isTransactionStarted())
                m_socket->commitTransaction();
            m_socket->skip(m_socket->bytesAvailable());
        } else if (keep < m_socket->bytesAvailable()) {
            keepOnly(qsizetype(keep));
        }
        m_lead = m_socket->bytesAvailable();
    }

    // Leaves the server only the first bytes of what it has not read yet. A device takes bytes back
    // only at its front, so all that is buffered is taken out and the kept part put back; a
    // transaction the server has open (a request read in part) is restored over it.
    void keepOnly(qsizetype keep)
    {
        const bool transaction = m_socket->isTransactionStarted();
        const qint64 unread = m_socket->bytesAvailable();
        if (transaction)
            m_socket->rollbackTransaction();
        const QByteArray buffered = m_socket->readAll();
        const qsizetype alreadyRead = buffered.size() - qsizetype(unread);
        for (qsizetype i = alreadyRead + keep; i-- > 0;)
            m_socket->ungetChar(buffered.at(i));
        if (transaction) {
            m_socket->startTransaction();
            m_socket->skip(alreadyRead);
        }
    }

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    std::function<bool(const QTcpSocket *)> m_answerOwed;
    QTimer m_timer;
    Stage m_stage = Stage::Head;
    QByteArray m_head;
    qint64 m_followed = 0;               // bytes of the connection's input followed so far
    qint64 m_lead = 0;                   // of them, those the server has not read yet
    qint64 m_headAt = 0;                 // where the head being read began in the connection's input
    qint64 m_openingAt = 0;              // where the WebSocket opening request began
    qint64 m_refusedAt = 0;              // where the refused request began
    std::optional<QByteArray> m_refusal; // the last answer, until it is written (empty: none)
    qint64 m_bodyLeft = 0;
    qint64 m_held = 0; // bytes held back from the server in this turn
    bool m_ownTransaction = false;
    bool m_heldBack = false;  // the server was held back; it reads on once the answers went out
    bool m_wrote = false;     // answers went out since the idle time started
    bool m_requested = false; // a whole request came while answers waited, since then
    bool m_shutDown = false;
};

} // namespace

GuardedTcpServer::GuardedTcpServer(ConnectionLimits limits,
                                   std::function<bool(const QTcpSocket *)> answerOwed,
                                   std::function<void(const QString &)> log, QObject *parent)
    : QTcpServer(parent), m_limits(limits), m_answerOwed(std::move(answerOwed)), m_log(std::move(log)),
      m_maxPending(maxPendingConnections())
{
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] { resumeWhenSpare(); });
    // Qt has paused accepting by itself.
    connect(this, &QTcpServer::acceptError, this, [this] { pause(errorString()); });
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (socket->setSocketDescriptor(descriptor)) {
        // The guard's slots are connected before the HTTP server's, which it connects when it takes
        // the pending connection.
        new ConnectionGuard(socket, this, m_limits, m_answerOwed);
        // A connection that ends gives its descriptor back: a paused server looks again at once. The
        // timer is the context, so no socket reaches a server that is being destroyed.
        connect(socket, &QObject::destroyed, &m_resume, [this] {
            if (m_paused)
                m_resume.start(0);
        });
        addPendingConnection(socket);
    } else {
        ::close(int(descriptor));
        delete socket;
    }
    if (!haveSpareDescriptors())
        pause(QStringLiteral("too few file descriptors left"));
}

bool GuardedTcpServer::haveSpareDescriptors() const
{
    const int listening = int(socketDescriptor());
    int taken[SpareDescriptors];
    int count = 0;
    while (count < SpareDescriptors) {
        taken[count] = ::fcntl(listening, F_DUPFD_CLOEXEC, 0);
        if (taken[count] < 0)
            break;
        ++count;
    }
    for (int i = 0; i < count; ++i)
        ::close(taken[i]);
    return count == SpareDescriptors;
}

void GuardedTcpServer::pause(const QString &reason)
{
    // Qt's accept loop goes on to the next waiting connection whether accepting is paused or not; it
    // stops before an accept while the pending connections reach their limit, so the limit is none
    // until accepting resumes. The waiting connections stay in the listening queue.
    setMaxPendingConnections(0);
    pauseAccepting();
    m_paused = true;
    if (!m_resume.isActive())
        m_resume.start(AcceptRetryMs);
    if (!m_lastLogged.isValid() || m_lastLogged.hasExpired(LogEveryMs)) {
        m_lastLogged.start();
        m_log(QStringLiteral("cannot accept a connection (%1); trying again when a connection ends, at "
                             "the latest in %2 ms")
                  .arg(reason)
                  .arg(AcceptRetryMs));
    }
}

void GuardedTcpServer::resumeWhenSpare()
{
    if (!m_paused || !isListening())
        return;
    if (!haveSpareDescriptors()) {
        pause(QStringLiteral("too few file descriptors left"));
        return;
    }
    m_paused = false;
    setMaxPendingConnections(m_maxPending);
    resumeAccepting();
}
