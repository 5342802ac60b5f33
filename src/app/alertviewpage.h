#pragma once

#include "kmrbasecontroller.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "captchapicture.h"

// The captcha overlay of the SMS-code step: a panel over the step behind a dimming layer, with a
// field for an image captcha's text, its picture, "取消" and "确定". "确定" has the service send a
// new SMS code to the phone; "取消" tells the delegate first. It runs the base's load steps but never
// the appear steps, so the screen recorded as on show stays the step below.
class AlertViewPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phoneNum READ phoneNum WRITE setPhoneNum NOTIFY phoneNumChanged)
    Q_PROPERTY(QString textFiled READ textFiled WRITE setTextFiled NOTIFY textFiledChanged)
    Q_PROPERTY(CaptchaPicture *captcha READ captcha CONSTANT)

public:
    static const QString CodeTip;  // "请输入验证码"
    static const QString PhoneTip; // "请输入手机号码"

    explicit AlertViewPage(QObject *parent = nullptr);
    ~AlertViewPage() override;

    QString phoneNum() const { return m_phoneNum; }
    void setPhoneNum(const QString &phone);
    QString textFiled() const { return m_textFiled; }
    void setTextFiled(const QString &text);
    CaptchaPicture *captcha() const { return m_captcha; }
    QString captcha_key() const;
    QString captcha_base64() const;
    // The object told of a cancel (a CancleTimer); held weakly.
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    // The base's load steps on a clear background.
    void viewDidLoad() override;
    // Lies over the root screen and asks for its image captcha.
    void showAlert(ViewController *root);
    // The panel goes.
    void takeDown();

    // False, after a 3-second toast of the tip on the panel, for a missing or empty text.
    bool checkValidate(const QString &text, const QString &tip);
    // "确定" and "取消".
    Q_INVOKABLE void sureBtn();
    Q_INVOKABLE void cnacleBtn();

    // "captcha.image" answered.
    void opSuccess(const QVariant &result) override;
    // "captcha.sms" answered: the overlay goes.
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;

signals:
    void phoneNumChanged();
    void textFiledChanged();

private:
    void askImage();

    QString m_phoneNum;
    QString m_textFiled;
    CaptchaPicture *m_captcha;
    QPointer<QObject> m_delegate;
    std::shared_ptr<QvOperation> m_imageOp;
};
