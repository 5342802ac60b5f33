#pragma once

#include <QList>
#include <QObject>
#include <QString>

// A pay request for the messaging app, with the values the service handed over (nothing is signed
// on the client).
struct PayReq
{
    QString partnerId;
    QString prepayId;
    QString nonceStr;
    quint32 timeStamp = 0;
    QString package;
    QString sign;
};

// The messaging-app kit: registration of the application id, the installed check and the pay request.
class MessagingKit : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool registerApp(const QString &appId) = 0;
    virtual bool isAppInstalled() const = 0;
    // Hands the request to the messaging app; true when it was handed over.
    virtual bool sendPayReq(const PayReq &request) = 0;
};

// The desktop kit: "installed" is a setting (false by default); registration and pay requests are
// recorded and logged (the identifiers only, never the sign) and answer true.
class DesktopMessagingKit : public MessagingKit
{
    Q_OBJECT
public:
    explicit DesktopMessagingKit(bool appInstalled = false, QObject *parent = nullptr);

    bool registerApp(const QString &appId) override;
    bool isAppInstalled() const override { return m_installed; }
    bool sendPayReq(const PayReq &request) override;

    QString registeredAppId() const { return m_appId; }
    const QList<PayReq> &sentRequests() const { return m_sent; }

private:
    bool m_installed = false;
    QString m_appId;
    QList<PayReq> m_sent;
};
