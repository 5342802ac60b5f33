/*
 * A messaging kit fake whose install, registration and send answers are set by the test. Each
 * registerApp and sendPayReq call is appended to a list in call order, duplicates included, and
 * returns the scripted answer.
 */
#pragma once

#include "messagingkit.h"

#include <QStringList>

// A messaging-app kit with a settable "installed" answer that records registrations and pay requests.
class FakeMessagingKit : public MessagingKit
{
    Q_OBJECT
public:
    using MessagingKit::MessagingKit;

    bool registerApp(const QString &appId) override
    {
        m_registered.append(appId);
        return m_registerAnswer;
    }
    bool isAppInstalled() const override { return m_installed; }
    bool sendPayReq(const PayReq &request) override
    {
        m_sent.append(request);
        return m_sendAnswer;
    }

    void setAppInstalled(bool installed) { m_installed = installed; }
    void setRegisterAnswer(bool answer) { m_registerAnswer = answer; }
    void setSendAnswer(bool answer) { m_sendAnswer = answer; }

    const QStringList &registeredAppIds() const { return m_registered; }
    const QList<PayReq> &sentRequests() const { return m_sent; }

private:
    bool m_installed = false;
    // Registration and sending succeed by default, so a test scripts only failures; the app reads
    // as not installed until setAppInstalled(true).
    bool m_registerAnswer = true;
    bool m_sendAnswer = true;
    QStringList m_registered;
    QList<PayReq> m_sent;
};
