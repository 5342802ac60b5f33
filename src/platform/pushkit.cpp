/*
 * Implements the desktop push kit. It registers with the push service over HTTP, keeps the issued
 * id and secret in the secret store, and receives notices over a WebSocket channel. Registration
 * starts only after both setup and registerForRemoteNotifications; the device token is then posted
 * on the main loop, and only registerDeviceToken with that token opens the channel. Failed
 * registrations and dropped channels share one single-shot timer with jittered, doubling waits.
 */
#include "pushkit.h"

#include "deviceidentity.h"
#include "qvjsonutility.h"
#include "websocketclient.h"

#include "secretstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcPush, "shop.platform.push")

namespace {
// The credential store's entry for the registration: the application key it was issued for, its id
// and its secret.
const QString RegistrationKey = QStringLiteral("push_registration");
} // namespace

// The clock and random source are callables, here the wall clock and Qt's global generator. The
// single retry timer reopens the channel when a registration is held, and otherwise tries
// registering again.
DesktopPushKit::DesktopPushKit(QObject *parent, SecretStore *secrets)
    : PushKit(parent), m_secrets(secrets), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_random([] { return QRandomGenerator::global()->generateDouble(); })
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_registration)
            openChannel();
        else
            maybeRegister();
    });
}

DesktopPushKit::~DesktopPushKit()
{
    // The channel member outlives this body, so its signals are cut first; a closing socket then
    // cannot reach channelDropped on a kit being destroyed.
    if (m_channel)
        m_channel->disconnect(this);
}

SecretStore *DesktopPushKit::secrets() const
{
    return m_secrets ? m_secrets : SecretStore::current();
}

void DesktopPushKit::setChannelUrl(const QUrl &url)
{
    m_channelUrl = url;
    // Does nothing until registerDeviceToken has set the registration id.
    openChannel();
}

bool DesktopPushKit::channelConnected() const
{
    return m_channelOpen;
}

std::optional<int> DesktopPushKit::plannedRetryMs() const
{
    return m_retry.isActive() ? std::optional<int>(m_retry.interval()) : std::nullopt;
}

void DesktopPushKit::planRetry()
{
    // Between half the wait and the whole of it, so that clients dropped together come back spread.
    const int wait = m_retryBaseMs / 2 + int(m_random() * (m_retryBaseMs - m_retryBaseMs / 2));
    m_retryBaseMs = std::min(m_retryBaseMs * 2, MaxReconnectMs);
    m_retry.start(std::max(1, wait));
}

void DesktopPushKit::closeChannel()
{
    m_retry.stop();
    // Signals are cut before abort, so closing plans no retry. The socket goes to deleteLater
    // because closeChannel can run inside its own disconnected handler, via channelDropped and
    // forgetRegistration.
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->abort();
        m_channel.release()->deleteLater();
    }
    if (m_channelOpen) {
        m_channelOpen = false;
        emit channelConnectedChanged(false);
    }
}

void DesktopPushKit::openChannel()
{
    // Needs the URL, the id set by registerDeviceToken, and the registration whose secret goes in
    // the Authorization header.
    if (!m_channelUrl.isValid() || !m_registrationId || !m_registration)
        return;
    closeChannel();
    m_channel = std::make_unique<WebSocketClient>();
    WebSocketClient *socket = m_channel.get();
    connect(socket, &WebSocketClient::connected, this, [this] {
        m_channelOpen = true;
        m_openedAt = m_clock();
        qCInfo(lcPush) << "push channel open";
        emit channelConnectedChanged(true);
    });
    connect(socket, &WebSocketClient::disconnected, this, &DesktopPushKit::channelDropped);
    // A channel that could not be opened (no sandbox yet) is tried again too.
    connect(socket, &WebSocketClient::errorOccurred, this, [this](const QString &reason) {
        qCDebug(lcPush).noquote() << "push channel not opened:" << reason;
        planRetry();
    });
    connect(socket, &WebSocketClient::textMessageReceived, this, &DesktopPushKit::channelMessage);
    QUrl url = m_channelUrl;
    QUrlQuery query(url);
    // Items already in the configured URL are removed so each appears once. after carries the
    // highest sequence seen, for example after=41.
    query.removeAllQueryItems(QStringLiteral("registration_id"));
    query.removeAllQueryItems(QStringLiteral("after"));
    query.addQueryItem(QStringLiteral("registration_id"), m_registration->id);
    if (m_lastSeq)
        query.addQueryItem(QStringLiteral("after"), QString::number(*m_lastSeq));
    url.setQuery(query);
    socket->open(url, {{QByteArrayLiteral("Authorization"), "Bearer " + m_registration->secret.toLatin1()}});
}

void DesktopPushKit::channelDropped()
{
    const int code = m_channel ? m_channel->closeCode() : 0;
    // Only a channel open for at least StableMs resets the wait; one that keeps dropping sooner
    // keeps doubling it.
    const bool lasted = m_channelOpen && m_clock() - m_openedAt >= StableMs;
    if (m_channelOpen) {
        m_channelOpen = false;
        qCInfo(lcPush) << "push channel closed; opening it again";
        emit channelConnectedChanged(false);
    }
    if (lasted)
        m_retryBaseMs = ReconnectMs;
    // forgetRegistration clears the registration and the token flag, so the retry planned next
    // finds no registration and calls maybeRegister, which requests a new one.
    if (code == CloseUnauthorized) {
        // The push service no longer knows the registration (its data was wiped): a new one.
        qCInfo(lcPush) << "push registration refused; registering again";
        forgetRegistration();
        m_registerAsked = true;
    }
    planRetry();
}

void DesktopPushKit::channelMessage(const QString &text)
{
    const std::optional<JsonValue> value = QvJsonUtility::jsonValueFromString(text);
    if (!value || !value->isObject()) {
        qCInfo(lcPush) << "unreadable push message dropped";
        return;
    }
    QVariantMap notice = value->toVariant().toMap();
    // The channel numbers its notices; the number tells it where to go on after a drop.
    const JsonValue seq = (*value)["seq"];
    if (seq.isNumber()) {
        bool ok = false;
        const quint64 n = seq.text().toULongLong(&ok);
        if (ok && (!m_lastSeq || n > *m_lastSeq))
            m_lastSeq = n;
        notice.remove(QStringLiteral("seq"));
    }
    deliverNotice(notice);
}

QByteArray DesktopPushKit::deviceToken() const
{
    // Derived from the vendor id, so one device always gives the same token; registerDeviceToken
    // accepts only this value.
    return QCryptographicHash::hash("device-token:" + DeviceIdentity::vendorId().toUtf8(),
                                    QCryptographicHash::Sha256);
}

void DesktopPushKit::registerForRemoteNotifications(int types)
{
    m_types = types;
    m_registerAsked = true;
    maybeRegister();
}

void DesktopPushKit::setup(const QVariantMap &launchOptions, const QString &appKey, const QString &channel,
                           bool production)
{
    // With an empty key, the token is posted without a registration, so registerDeviceToken
    // ignores it and no channel opens.
    Q_UNUSED(launchOptions)
    m_appKey = appKey;
    m_setUp = true;
    if (appKey.isEmpty())
        qCWarning(lcPush) << "push kit set up without an application key: no registration id";
    qCDebug(lcPush) << "push kit set up, channel" << channel << (production ? "production" : "development");
    maybeRegister();
}

std::optional<DesktopPushKit::Registration> DesktopPushKit::storedRegistration() const
{
    const std::optional<QString> stored = secrets()->value(RegistrationKey);
    const std::optional<JsonValue> value =
        stored ? QvJsonUtility::jsonValueFromString(*stored) : std::optional<JsonValue>();
    // An entry counts only for the current application key and with both id and secret present;
    // otherwise a new registration is requested.
    if (!value || !value->isObject() || (*value)["app_key"].text() != m_appKey)
        return std::nullopt;
    Registration registration{(*value)["id"].text(), (*value)["secret"].text()};
    if (registration.id.isEmpty() || registration.secret.isEmpty())
        return std::nullopt;
    return registration;
}

void DesktopPushKit::forgetRegistration()
{
    closeChannel();
    // The stored entry is removed only when a registration is held. Clearing the sequence makes
    // the next channel carry no after, and clearing the token flag lets maybeRegister run again.
    if (m_registration)
        secrets()->remove(RegistrationKey);
    m_registration.reset();
    m_registrationId.reset();
    m_lastSeq.reset();
    m_tokenPosted = false;
}

// The platform answers a registration with the device token later, on the main loop: once the push
// service has issued the registration.
void DesktopPushKit::maybeRegister()
{
    // The token is posted once per registration, and m_registering keeps a second request from
    // starting while one is under way.
    if (!m_registerAsked || !m_setUp || m_tokenPosted || m_registering)
        return;
    // Without a key or a channel URL there is nothing to register with, yet the token is still
    // posted.
    if (m_appKey.isEmpty() || !m_channelUrl.isValid()) {
        postToken();
        return;
    }
    if (!m_registration)
        m_registration = storedRegistration();
    if (m_registration) {
        postToken();
        return;
    }
    requestRegistration();
}

void DesktopPushKit::postToken()
{
    // The flag is set before queueing so a repeated call posts nothing; the signal arrives after
    // the caller returns.
    m_tokenPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { emit deviceTokenReceived(deviceToken()); }, Qt::QueuedConnection);
}

QNetworkRequest DesktopPushKit::pushSideRequest(const QString &path)
{
    // The push side answers plain HTTP beside its channel: the channel's address with the scheme
    // that goes with it and the path under it.
    QUrl url = m_channelUrl;
    url.setScheme(url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPath(url.path() + path);
    url.setQuery(QString());
    // Made on first use and owned by the kit; unregister posts through the manager this call
    // makes.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(10000);
    return request;
}

void DesktopPushKit::requestRegistration()
{
    const QNetworkRequest request = pushSideRequest(QStringLiteral("/register"));
    const QString body =
        QvJsonUtility::jsonValueFromObject(JsonValue(JsonObject{{QStringLiteral("app_key"), JsonValue(m_appKey)}}))
            .value_or(QString());
    m_registering = true;
    QNetworkReply *reply = m_network->post(request, body.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_registering = false;
        const std::optional<JsonValue> answer = QvJsonUtility::jsonValueFromUtf8(reply->readAll());
        const Registration issued{answer ? (*answer)["registration_id"].text() : QString(),
                                  answer ? (*answer)["secret"].text() : QString()};
        // On a failed or incomplete answer no registration is held, so the planned retry calls
        // maybeRegister again.
        if (reply->error() != QNetworkReply::NoError || issued.id.isEmpty() || issued.secret.isEmpty()) {
            const QString reason = reply->error() != QNetworkReply::NoError
                                       ? reply->errorString()
                                       : QStringLiteral("the push service gave no registration");
            emit registrationFailed(reason);
            planRetry();
            return;
        }
        m_registration = issued;
        // Stored with the application key so storedRegistration can reject it under another key.
        secrets()->setValue(RegistrationKey, QvJsonUtility::jsonValueFromObject(
                                                 JsonValue(JsonObject{{QStringLiteral("app_key"), JsonValue(m_appKey)},
                                                                      {QStringLiteral("id"), JsonValue(issued.id)},
                                                                      {QStringLiteral("secret"), JsonValue(issued.secret)}}))
                                                 .value_or(QString()));
        m_retryBaseMs = ReconnectMs;
        postToken();
    });
}

void DesktopPushKit::registerDeviceToken(const QByteArray &token)
{
    // Tokens other than this device's own are ignored. The channel reopens when the id changed or
    // no socket exists; the same id with a socket changes nothing.
    if (token.isEmpty() || !m_setUp || !m_registration || token != deviceToken())
        return;
    const bool changed = m_registrationId != m_registration->id;
    m_registrationId = m_registration->id;
    if (changed || !m_channel)
        openChannel();
}

std::optional<QString> DesktopPushKit::registrationId() const
{
    return m_registrationId;
}

void DesktopPushKit::unregisterForRemoteNotifications()
{
    if (m_registration && m_channelUrl.isValid()) {
        // The push service forgets the registration and the shop bound to it; the answer changes
        // nothing here.
        const QNetworkRequest request = pushSideRequest(QStringLiteral("/unregister"));
        const QString body = QvJsonUtility::jsonValueFromObject(
                                 JsonValue(JsonObject{{QStringLiteral("registration_id"), JsonValue(m_registration->id)},
                                                      {QStringLiteral("secret"), JsonValue(m_registration->secret)}}))
                                 .value_or(QString());
        QNetworkReply *reply = m_network->post(request, body.toUtf8());
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    forgetRegistration();
    m_retry.stop();
    m_retryBaseMs = ReconnectMs;
    // Cleared so neither the timer nor maybeRegister registers again until asked.
    m_registerAsked = false;
}

void DesktopPushKit::handleRemoteNotification(const QVariantMap &userInfo)
{
    m_handled.append(userInfo);
}

void DesktopPushKit::showLocalNotification(const QVariantMap &notification)
{
    m_local.append(notification);
}

bool PushKit::deliverNotice(const QVariantMap &notice)
{
    // content is checked first, so a notice with both content and push_data becomes an in-app
    // message only. A notice with none of the three keys returns false.
    if (notice.contains(QStringLiteral("content"))) {
        emit inAppMessage(notice);
        return true;
    }
    if (notice.contains(QStringLiteral("push_data")) || notice.contains(QStringLiteral("aps"))) {
        // An application without a GUI (a test, a tool) has no activity state: it counts as active.
        const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        const bool active = !gui || QGuiApplication::applicationState() == Qt::ApplicationActive;
        emit remoteNotificationReceived(notice, active);
        return true;
    }
    qCInfo(lcPush) << "notice without \"content\", \"push_data\" or \"aps\" ignored";
    return false;
}
