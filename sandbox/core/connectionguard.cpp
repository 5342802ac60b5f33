#include "connectionguard.h"

#include <QTcpSocket>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After a refusal the peer has this long to read the answer while what it still sends is discarded;
// closing at once would reset the connection and could drop the answer before the peer reads it.
constexpr int LingerMs = 2000;

// Follows the HTTP/1.1 requests on one connection, reading along with the HTTP server: its slot runs
// before the server's, and it only looks at the bytes the server is about to read. It knows where each
// request ends from the head's Content-Length, and refuses a head or body over the limits before the
// server reads any of it.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits,
                    const std::function<bool(const QTcpSocket *)> &answerOwed)
        : QObject(socket), m_socket(socket), m_limits(limits), m_answerOwed(answerOwed)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { onTimer(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
        m_timer.start(m_limits.idleTimeoutMs);
    }

private:
    enum class Stage
    {
        Head,
        Body,
        Refused
    };

    void onReadyRead()
    {
        if (m_stage != Stage::Refused) {
            const QByteArray bytes = m_socket->peek(m_socket->bytesAvailable());
            if (follow(bytes))
                return;
            // Requests that came before the refused one in these bytes still reach the server, and
            // the refusal follows their answers, as the peer expects answers in order.
            if (m_keep > 0) {
                keepOnly(m_keep);
                QTimer::singleShot(0, this, [this] { sendRefusalWhenDue(); });
                return;
            }
            sendRefusalWhenDue();
        }
        discardInput();
    }

    void onBytesWritten()
    {
        m_wrote = true;
        // An earlier answer went out: the refusal may follow it now.
        if (!m_refusal.isEmpty()) {
            sendRefusalWhenDue();
            return;
        }
        // The refusal is out: no more is sent, and the peer sees the end of the answer.
        if (m_stage == Stage::Refused && m_socket->bytesToWrite() == 0 && !m_shutDown) {
            m_shutDown = true;
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        }
    }

    void onTimer()
    {
        // A refusal waiting for an earlier answer keeps the connection as long as that answer.
        if (!m_refusal.isEmpty()) {
            if (m_answerOwed(m_socket))
                m_timer.start(m_limits.idleTimeoutMs);
            else
                sendRefusalWhenDue();
            return;
        }
        const bool stillSending = m_socket->bytesToWrite() > 0 && std::exchange(m_wrote, false);
        if (m_stage != Stage::Refused && (m_answerOwed(m_socket) || stillSending)) {
            m_timer.start(m_limits.idleTimeoutMs);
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

    // Follows the new bytes; false when the request was refused.
    bool follow(const QByteArray &bytes)
    {
        qsizetype at = 0;
        m_headStart = 0;
        while (at < bytes.size()) {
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
                m_headStart = at;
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
        m_timer.start(m_limits.idleTimeoutMs);
    }

    // Refuses the request whose head began at m_headStart of the bytes being followed: it is
    // answered with the status and a short text once every earlier request on the connection has
    // its answer, then the connection is closed, and nothing from it on is read.
    bool refuse(int status, const char *reason, const char *text)
    {
        m_stage = Stage::Refused;
        m_head.clear();
        m_keep = m_headStart;
        const QByteArray body = QByteArray(text);
        m_refusal = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return false;
    }

    // Writes the refusal unless the server still owes an answer on the connection (a request kept
    // for it that it has not answered, or a delayed or held answer).
    void sendRefusalWhenDue()
    {
        if (m_refusal.isEmpty() || m_answerOwed(m_socket))
            return;
        m_socket->write(std::exchange(m_refusal, QByteArray()));
        m_timer.start(std::min(LingerMs, m_limits.idleTimeoutMs));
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

    // Drops what the peer still sends after a refusal, so that the HTTP server sees none of it.
    void discardInput()
    {
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->skip(m_socket->bytesAvailable());
    }

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    std::function<bool(const QTcpSocket *)> m_answerOwed;
    QTimer m_timer;
    Stage m_stage = Stage::Head;
    QByteArray m_head;
    qsizetype m_headStart = 0; // where the head being read began in the bytes being followed
    qsizetype m_keep = 0;      // bytes before the refused request that the server still reads
    QByteArray m_refusal;      // the refusal, until it is written
    qint64 m_bodyLeft = 0;
    bool m_wrote = false;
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
        new ConnectionGuard(socket, m_limits, m_answerOwed);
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
