#include "clientframewatch.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QtEndian>

#include <sys/socket.h>

ClientFrameWatch::ClientFrameWatch(QTcpSocket *socket, std::function<void()> onUnmasked)
    : QObject(socket), m_socket(socket), m_onUnmasked(std::move(onUnmasked))
{
    const QList<QSocketNotifier *> notifiers = socket->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers)
        if (notifier->type() == QSocketNotifier::Read)
            notifier->installEventFilter(this);
    // What came along with the opening handshake is in the socket's buffer already.
    const QByteArray unread = socket->peek(socket->bytesAvailable());
    if (!follow(unread.constData(), unread.size())) {
        m_refused = true;
        socket->skip(socket->bytesAvailable());
        m_onUnmasked();
    }
}

bool ClientFrameWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::SockAct)
        return QObject::eventFilter(watched, event);
    const int descriptor = int(m_socket->socketDescriptor());
    char bytes[16 * 1024];
    const ssize_t received = ::recv(descriptor, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    // The end of the connection, and errors, are the socket's to see.
    if (received <= 0)
        return false;
    if (m_refused) {
        ::recv(descriptor, bytes, size_t(received), MSG_DONTWAIT);
        return true;
    }
    if (follow(bytes, qsizetype(received))) {
        // The socket reads no more than was followed; the rest waits for the next notification.
        // With its buffer full the socket stops listening until the buffer is read from, which the
        // WebSocket does not do while a frame is incomplete: the watch listens again itself.
        m_socket->setReadBufferSize(m_socket->bytesAvailable() + received);
        QMetaObject::invokeMethod(
            watched, [notifier = static_cast<QSocketNotifier *>(watched)] { notifier->setEnabled(true); },
            Qt::QueuedConnection);
        return false;
    }
    m_refused = true;
    ::recv(descriptor, bytes, size_t(received), MSG_DONTWAIT);
    m_onUnmasked();
    return true;
}

bool ClientFrameWatch::follow(const char *bytes, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        if (m_payloadLeft > 0) {
            const quint64 taken = std::min<quint64>(m_payloadLeft, quint64(size - at));
            m_payloadLeft -= taken;
            at += qsizetype(taken);
            continue;
        }
        m_header.append(bytes[at++]);
        if (m_header.size() < 2)
            continue;
        const quint8 second = quint8(m_header.at(1));
        if (!(second & 0x80))
            return false;
        const quint8 length = second & 0x7f;
        const qsizetype extended = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (m_header.size() < 2 + extended + 4)
            continue;
        if (extended == 2)
            m_payloadLeft = qFromBigEndian<quint16>(m_header.constData() + 2);
        else if (extended == 8)
            m_payloadLeft = qFromBigEndian<quint64>(m_header.constData() + 2);
        else
            m_payloadLeft = length;
        m_header.clear();
    }
    return true;
}
