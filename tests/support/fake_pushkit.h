/*
 * A push kit fake in which every call from the code is appended to a list or counted. Driving
 * methods emit the kit's signals from inside the call, so slots connected without queuing have run
 * when they return. The registration id is whatever the test last set; unregistering clears it.
 */
#pragma once

#include "pushkit.h"

#include <QList>

// A push kit that records what it is asked and lets a test play the platform and the kit:
// deliver a device token, set the registration id, fail the registration, deliver remote notices
// and in-app messages.
class FakePushKit : public PushKit
{
    Q_OBJECT
public:
    // One recorded setup() call, keeping its four arguments.
    struct SetupCall
    {
        QVariantMap launchOptions;
        QString appKey;
        QString channel;
        bool production = false;
    };

    using PushKit::PushKit;

    void registerForRemoteNotifications(int types) override { m_registeredTypes.append(types); }
    void setup(const QVariantMap &launchOptions, const QString &appKey, const QString &channel,
               bool production) override
    {
        m_setups.append({launchOptions, appKey, channel, production});
    }
    void registerDeviceToken(const QByteArray &token) override { m_tokens.append(token); }
    std::optional<QString> registrationId() const override
    {
        ++m_idQueries;
        return m_registrationId;
    }
    void handleRemoteNotification(const QVariantMap &userInfo) override { m_handled.append(userInfo); }
    void showLocalNotification(const QVariantMap &notification) override { m_local.append(notification); }
    void unregisterForRemoteNotifications() override
    {
        ++m_unregistrations;
        // After this a query returns std::nullopt until the test sets an id again.
        m_registrationId.reset();
    }

    // Driving.
    void setRegistrationId(const std::optional<QString> &id) { m_registrationId = id; }
    // Emitted on the caller's stack: a test can check a connected slot's effect right after this
    // returns.
    void deliverToken(const QByteArray &token) { emit deviceTokenReceived(token); }
    void failRegistration(const QString &error) { emit registrationFailed(error); }
    void deliverRemoteNotice(const QVariantMap &userInfo, bool appActive)
    {
        emit remoteNotificationReceived(userInfo, appActive);
    }
    void deliverInAppMessage(const QVariantMap &userInfo) { emit inAppMessage(userInfo); }
    // An in-app message carrying the notice's JSON text under "content".
    void deliverInAppContent(const QString &noticeJson)
    {
        // Example: deliverInAppContent with the text {"id":1} emits a map with the single key
        // content holding that text unparsed.
        emit inAppMessage({{QStringLiteral("content"), noticeJson}});
    }

    // Records.
    const QList<int> &registeredTypes() const { return m_registeredTypes; }
    const QList<SetupCall> &setups() const { return m_setups; }
    const QList<QByteArray> &registeredTokens() const { return m_tokens; }
    int registrationIdQueries() const { return m_idQueries; }
    const QList<QVariantMap> &handledNotices() const { return m_handled; }
    const QList<QVariantMap> &localNotifications() const { return m_local; }
    int unregistrations() const { return m_unregistrations; }

private:
    int m_unregistrations = 0;
    QList<int> m_registeredTypes;
    QList<SetupCall> m_setups;
    QList<QByteArray> m_tokens;
    // mutable because registrationId() is const yet must still count queries.
    mutable int m_idQueries = 0;
    std::optional<QString> m_registrationId;
    QList<QVariantMap> m_handled;
    QList<QVariantMap> m_local;
};
