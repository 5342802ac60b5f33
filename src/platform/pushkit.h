#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class WebSocketClient;

// The push kit: device registration, the registration id that the service stores for the shop,
// remote notices and in-app messages.
//
// The signals stand for the platform's callbacks into the application delegate:
// deviceTokenReceived / registrationFailed after registerForRemoteNotifications(), and
// remoteNotificationReceived for a remote notice. inAppMessage is the kit's own notice for an
// in-app message; its user info holds the notice's JSON text under "content".
//
// A remote notice's user info: {"aps": {"badge": N, ...}, "push_data": "<notice JSON text>"}.
class PushKit : public QObject
{
    Q_OBJECT
public:
    enum NotificationType
    {
        Badge = 1,
        Sound = 2,
        Alert = 4
    };

    using QObject::QObject;

    virtual void registerForRemoteNotifications(int types) = 0;
    // Ends the registration (a shop signed out): no notices reach the client until a later
    // registerForRemoteNotifications(), which starts a new registration with its own id.
    virtual void unregisterForRemoteNotifications() = 0;
    // The launch options and the kit's configuration (application key, channel, production flag).
    virtual void setup(const QVariantMap &launchOptions, const QString &appKey, const QString &channel,
                       bool production) = 0;
    virtual void registerDeviceToken(const QByteArray &token) = 0;
    // The registration id, or nothing while the kit has none (an empty text is an id).
    virtual std::optional<QString> registrationId() const = 0;
    // The kit's own handling of a remote notice that the application received.
    virtual void handleRemoteNotification(const QVariantMap &userInfo) = 0;
    // Shows a local notice while the application is in the foreground.
    virtual void showLocalNotification(const QVariantMap &notification) = 0;

    // A notice that reached the client from outside (on the desktop: a second invocation with
    // --notice FILE). {"content": ...} is an in-app message; anything holding "push_data" or "aps" is
    // a remote notice, delivered with the application's current activity. Others are ignored.
    // Answers whether the notice was taken.
    bool deliverNotice(const QVariantMap &notice);

signals:
    void inAppMessage(const QVariantMap &userInfo);
    void deviceTokenReceived(const QByteArray &token);
    void registrationFailed(const QString &error);
    void remoteNotificationReceived(const QVariantMap &userInfo, bool appActive);
};

// The desktop simulation. After registerForRemoteNotifications() and setup() it hands out a device
// token (stable for this install); registerDeviceToken() with that token then gives a registration
// id, unless setup() had no application key (the kit then never gets one). After
// unregisterForRemoteNotifications() the next registerForRemoteNotifications() goes the same way
// again: a device token, then a registration id that registerDeviceToken() gives afresh.
class DesktopPushKit : public PushKit
{
    Q_OBJECT
public:
    explicit DesktopPushKit(QObject *parent = nullptr);
    ~DesktopPushKit() override;

    void registerForRemoteNotifications(int types) override;
    // Closes the channel, stops opening it again and forgets the registration id.
    void unregisterForRemoteNotifications() override;
    void setup(const QVariantMap &launchOptions, const QString &appKey, const QString &channel,
               bool production) override;
    void registerDeviceToken(const QByteArray &token) override;
    std::optional<QString> registrationId() const override;
    void handleRemoteNotification(const QVariantMap &userInfo) override;
    void showLocalNotification(const QVariantMap &notification) override;

    // The push service's channel (on the desktop the sandbox's "/push"). Once the kit has a
    // registration id it keeps a WebSocket open there with that id, and opens it again a moment after
    // it drops (the sandbox restarted). Each text message is a notice for deliverNotice(); a message
    // that is not a JSON object is dropped.
    void setChannelUrl(const QUrl &url);
    bool channelConnected() const;
    static constexpr int ReconnectMs = 1000;

    // The device token this install gets (32 bytes).
    QByteArray deviceToken() const;
    // Records of what the kit was asked to do.
    const QList<QVariantMap> &handledNotices() const { return m_handled; }
    const QList<QVariantMap> &localNotifications() const { return m_local; }

signals:
    void channelConnectedChanged(bool connected);

private:
    void maybeRegister();
    void openChannel();
    void channelMessage(const QString &text);

    int m_types = 0;
    bool m_registerAsked = false;
    bool m_setUp = false;
    bool m_tokenPosted = false;
    quint64 m_registration = 0; // counts the registrations ended
    QString m_appKey;
    std::optional<QString> m_registrationId;
    QList<QVariantMap> m_handled;
    QList<QVariantMap> m_local;
    QUrl m_channelUrl;
    std::unique_ptr<WebSocketClient> m_channel;
    bool m_channelOpen = false;
    QTimer m_reconnect;
};
