#pragma once

#include "kmrbasecontroller.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ActionButton;

#include "geocodesearch.h"
#include "locationservice.h"

// Receives the shop type chosen on the type list.
class PassValueDelegate
{
public:
    virtual ~PassValueDelegate() = default;
    virtual void passValue(const QString &title, const QString &key) = 0;
};

// The shop-details step of registration: name, contact person, contact telephone, address, daily
// orders and the shop type, with the device's position and city found in the background; "下一步"
// sends them with the SMS code and the passwords of the step before as "shop.add".
class RegisterThiredPage : public KmrBaseController, public PassValueDelegate
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString captcha_key READ captchaKey WRITE setCaptchaKey)
    Q_PROPERTY(QString captcha_content READ captchaContent WRITE setCaptchaContent)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(QString repeat_password READ repeatPassword WRITE setRepeatPassword)
    Q_PROPERTY(QString shopName MEMBER m_shopName NOTIFY fieldsChanged)
    Q_PROPERTY(QString shopContact MEMBER m_shopContact NOTIFY fieldsChanged)
    Q_PROPERTY(QString shopPhone MEMBER m_shopPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString shopAddress MEMBER m_shopAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString orderSum MEMBER m_orderSum NOTIFY fieldsChanged)
    Q_PROPERTY(QString label READ label NOTIFY typeChanged)
    Q_PROPERTY(ActionButton *sumbit READ sumbit NOTIFY buttonsChanged)

public:
    explicit RegisterThiredPage(QObject *parent = nullptr);
    ~RegisterThiredPage() override;

    QString captchaKey() const { return m_captchaKey; }
    void setCaptchaKey(const QString &key) { m_captchaKey = key; }
    QString captchaContent() const { return m_captchaContent; }
    void setCaptchaContent(const QString &content) { m_captchaContent = content; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(const QString &password) { m_repeatPassword = password; }

    // The form's fields, as the view and tests set them.
    void setFields(const QString &name, const QString &contact, const QString &phone, const QString &address,
                   const QString &orderSum);
    // The chosen type's key (nothing until one is chosen) and the row's text ("  " and its title).
    std::optional<QString> value() const { return m_value; }
    QString label() const { return m_label; }
    ActionButton *sumbit() const { return m_sumbit; }
    LocationService *locationService() const { return m_locService; }

    // The base's load steps, the location service (20 m) and "下一步".
    void viewDidLoad() override;
    // While on screen the screen takes the device's fixes; it starts the service each time it shows.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The type row: the list of shop types.
    Q_INVOKABLE void selectShopType();
    void passValue(const QString &title, const QString &key) override;
    // Checks in order and sends "shop.add".
    Q_INVOKABLE void clickNext();
    Q_INVOKABLE void backgroundTap();

    void opSuccess(const QVariant &result) override;

    // The location service's new fix and the reverse geocoder's result.
    void didUpdateUserLocation(double latitude, double longitude);
    void onGetReverseGeoCodeResult(int code, const QString &address, const QString &city);

signals:
    void fieldsChanged();
    void typeChanged();
    void buttonsChanged();
    void keyboardDismissed();

private:
    QString m_captchaKey;
    QString m_captchaContent;
    QString m_password;
    QString m_repeatPassword;
    QString m_shopName;
    QString m_shopContact;
    QString m_shopPhone;
    QString m_shopAddress;
    QString m_orderSum;
    std::optional<QString> m_value;
    QString m_label;
    ActionButton *m_sumbit = nullptr;
    QPointer<LocationService> m_locService;
    QPointer<GeoCodeSearch> m_geocodesearch;
    QMetaObject::Connection m_locationWatch;
};
