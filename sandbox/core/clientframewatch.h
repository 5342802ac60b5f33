#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QTcpSocket;

// Watches the frames a WebSocket client sends, for the one check the WebSocket class of this Qt
// version leaves out: every frame from a client must be masked, and it takes unmasked ones too.
//
// The WebSocket reads the TCP socket in the socket's own readyRead, before any slot added later, so
// the watch looks earlier: it filters the socket's read notifications and peeks at the bytes still
// in the system's receive queue. It lets the socket read exactly the bytes it followed (by its read
// buffer size), so that it sees each byte once, follows the frame headers (length and mask) and
// skips the payloads. At the first unmasked frame it calls back and from then on drops what the
// peer sends, so that the WebSocket acts on nothing from that frame on.
class ClientFrameWatch : public QObject
{
public:
    // To be made right after the WebSocket took the socket over, while the next frame is yet to come.
    ClientFrameWatch(QTcpSocket *socket, std::function<void()> onUnmasked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Follows new bytes; false at an unmasked frame.
    bool follow(const char *bytes, qsizetype size);

    QTcpSocket *m_socket;
    std::function<void()> m_onUnmasked;
    QByteArray m_header;       // the head of the next frame, while it is incomplete
    quint64 m_payloadLeft = 0; // of the current frame
    bool m_refused = false;
};
