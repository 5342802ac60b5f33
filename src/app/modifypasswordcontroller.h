#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class ActionButton;

// The password change of a signed-in shop: the old password, the new one and the new one again,
// sent as "shop.change_password". On success a toast on the window's root confirms it while the
// screen closes; the shop stays signed in.
class ModifyPasswordController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tv_old_pwd READ oldPasswordText WRITE setOldPasswordText NOTIFY fieldsChanged)
    Q_PROPERTY(QString tv_pwd READ passwordText WRITE setPasswordText NOTIFY fieldsChanged)
    Q_PROPERTY(QString tv_pwd_conirm READ confirmText WRITE setConfirmText NOTIFY fieldsChanged)
    Q_PROPERTY(ActionButton *button_confirm READ buttonConfirm NOTIFY buttonsChanged)
    Q_PROPERTY(int fontSize READ fontSize CONSTANT)

public:
    static const QString Title;       // "修改密码"
    static const QString SuccessText; // "修改密码成功"

    // The fields' font: 14 on a phone whose longer side is at most 568 points, else 16.
    static int fontSizeFor(const DeviceProfile &device);

    explicit ModifyPasswordController(QObject *parent = nullptr);

    QString oldPasswordText() const { return m_oldText; }
    void setOldPasswordText(const QString &text);
    QString passwordText() const { return m_pwdText; }
    void setPasswordText(const QString &text);
    QString confirmText() const { return m_confirmText; }
    void setConfirmText(const QString &text);
    ActionButton *buttonConfirm() const { return m_confirm; }
    int fontSize() const { return fontSizeFor(DeviceProfile::current()); }

    // The texts as read at the last tap on "提交".
    QString old_pwd() const { return m_oldPwd; }
    QString pwd() const { return m_pwd; }
    QString pwd_confirm() const { return m_pwdConfirm; }

    // The base's load steps, then the title, the back button and "提交".
    void viewDidLoad() override;

    // Tag 1 submits; any other tag (the back button) pops the screen.
    Q_INVOKABLE void click(int tag);
    // A touch on the background: the fields give up the keyboard.
    Q_INVOKABLE void touchesEnded();
    // Sends the three texts.
    void passwordModify();

    void opSuccess(const QVariant &result) override;

signals:
    void fieldsChanged();
    void buttonsChanged();
    void keyboardDismissed();

private:
    QString m_oldText;
    QString m_pwdText;
    QString m_confirmText;
    QString m_oldPwd;
    QString m_pwd;
    QString m_pwdConfirm;
    ActionButton *m_confirm = nullptr;
};
