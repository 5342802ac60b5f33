#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

class QTcpSocket;

// The client end of one WebSocket (RFC 6455) that only listens: the push kit's channel. It opens the
// connection (ws:// over TCP, wss:// over TLS), checks the server's handshake answer, hands on each
// complete text message, answers pings and closes on the server's close. Binary messages are
// dropped. A pong is not queued while earlier output is still unsent (a later ping answers for the
// ones before), and output the server leaves unread beyond MaxPendingOutputBytes ends the
// connection. Frames the protocol forbids a server to send (masked, reserved bits, a fragmented or
// oversized control frame, an unknown opcode) and messages over MaxMessageBytes end the connection.
//
// A plain ws:// channel is a plain TCP socket: the TLS library is loaded only for wss://.
class WebSocketClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxMessageBytes = 1 << 20;
    static constexpr qsizetype MaxHandshakeBytes = 16 * 1024;
    static constexpr qint64 MaxPendingOutputBytes = 4 * 1024;

    explicit WebSocketClient(QObject *parent = nullptr);
    ~WebSocketClient() override;

    // Opens the connection to a ws:// or wss:// address; any other address fails at once (on the
    // event loop, as the other failures do). The headers go with the opening request (a name or
    // value holding a line break is left out).
    void open(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    // Ends the connection at once, without the closing handshake and without signals.
    void abort();
    // Starts the closing handshake (code 1000); disconnected() follows.
    void close();

    bool isOpen() const { return m_state == State::Open; }
    // Why the connection failed or ended, for the log.
    QString errorString() const { return m_error; }
    // The code of the server's close frame; 0 when it sent none.
    int closeCode() const { return m_closeCode; }
    // Bytes written but not yet taken by the network.
    qint64 pendingOutputBytes() const;

signals:
    void connected();
    void textMessageReceived(const QString &text);
    // The connection failed before it was open.
    void errorOccurred(const QString &reason);
    // An open connection ended (by either side, or broken).
    void disconnected();

private:
    enum class State
    {
        Idle,
        Connecting,
        Handshake,
        Open,
        Closing,
        Done
    };

    void socketConnected();
    void readyRead();
    void socketGone();
    bool readHandshake();
    bool readFrames();
    // False when the frame would pass the output cap (the connection has then failed).
    bool sendFrame(quint8 opcode, const QByteArray &payload);
    void fail(const QString &reason);

    State m_state = State::Idle;
    std::unique_ptr<QTcpSocket> m_socket;
    QUrl m_url;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_key;
    QByteArray m_buffer;
    QByteArray m_message;
    bool m_inMessage = false;
    bool m_messageIsText = false;
    QString m_error;
    quint64 m_attempt = 0;
    int m_closeCode = 0;
};
