#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class SecretStore;
class QNetworkRequest;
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
    // Ends the registration: no notices reach this client any more, and the push service forgets the
    // registration with the shop it was bound to. A later registerForRemoteNotifications() registers
    // afresh, with a new registration id.
    virtual void unregisterForRemoteNotifications() = 0;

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

// The desktop simulation, against the push service's far end beside the service (the sandbox's
// "/push"). After registerForRemoteNotifications() and setup() it registers with the push service
// (POST <channel>/register with the application key), which issues a random registration id and a
// secret; then it hands out the device token, and registerDeviceToken() with it gives the id. The id
// and secret are kept in the credential store, so a later run keeps the registration; the secret
// never reaches the settings or the log. Without an application key or a channel the token still
// comes, but the kit never gets an id.
class DesktopPushKit : public PushKit
{
    Q_OBJECT
public:
    // `secrets` holds the registration (default: SecretStore::current() when it is needed).
    explicit DesktopPushKit(QObject *parent = nullptr, SecretStore *secrets = nullptr);
    ~DesktopPushKit() override;

    void registerForRemoteNotifications(int types) override;
    void setup(const QVariantMap &launchOptions, const QString &appKey, const QString &channel,
               bool production) override;
    void registerDeviceToken(const QByteArray &token) override;
    std::optional<QString> registrationId() const override;
    void handleRemoteNotification(const QVariantMap &userInfo) override;
    void showLocalNotification(const QVariantMap &notification) override;
    void unregisterForRemoteNotifications() override;

    // The push service's channel (on the desktop the sandbox's "/push"). Once the kit has a
    // registration id it keeps a WebSocket open there, presenting the registration's secret, and
    // opens it again after it drops: first after ReconnectMs, each further failure doubling the wait
    // up to MaxReconnectMs, each wait drawn between its half and its whole. A connection that stayed
    // open StableMs starts the waits over. Reopening, it asks for the notices after the last one it
    // got. Each text message is a notice for deliverNotice(); one that is not a JSON object is
    // dropped. A channel that refuses the registration makes the kit register again.
    void setChannelUrl(const QUrl &url);
    bool channelConnected() const;
    static constexpr int ReconnectMs = 1000;
    static constexpr int MaxReconnectMs = 60 * 1000;
    static constexpr qint64 StableMs = 30 * 1000;
    // Close code of a push service that does not know the registration.
    static constexpr int CloseUnauthorized = 4401;

    // The wait before the next attempt to open the channel or to register, while one is planned.
    std::optional<int> plannedRetryMs() const;
    // Tests: the clock (milliseconds) and the random draw in [0, 1) behind the waits.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setRandom(std::function<double()> random) { m_random = std::move(random); }

    // The device token this install gets (32 bytes).
    QByteArray deviceToken() const;
    // Records of what the kit was asked to do.
    const QList<QVariantMap> &handledNotices() const { return m_handled; }
    const QList<QVariantMap> &localNotifications() const { return m_local; }

signals:
    void channelConnectedChanged(bool connected);

private:
    struct Registration
    {
        QString id;
        QString secret;
    };

    SecretStore *secrets() const;
    std::optional<Registration> storedRegistration() const;
    void forgetRegistration();
    void maybeRegister();
    // A request to the push side's plain HTTP end at path, beside the channel.
    QNetworkRequest pushSideRequest(const QString &path);
    void requestRegistration();
    void postToken();
    void openChannel();
    void closeChannel();
    void channelDropped();
    void planRetry();
    void channelMessage(const QString &text);

    SecretStore *m_secrets = nullptr;
    int m_types = 0;
    bool m_registerAsked = false;
    bool m_setUp = false;
    bool m_tokenPosted = false;
    bool m_registering = false;
    QString m_appKey;
    std::optional<Registration> m_registration;
    std::optional<QString> m_registrationId;
    QList<QVariantMap> m_handled;
    QList<QVariantMap> m_local;
    QUrl m_channelUrl;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<WebSocketClient> m_channel;
    bool m_channelOpen = false;
    qint64 m_openedAt = 0;
    std::optional<quint64> m_lastSeq;
    int m_retryBaseMs = ReconnectMs;
    QTimer m_retry;
    std::function<qint64()> m_clock;
    std::function<double()> m_random;
};
