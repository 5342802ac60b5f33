/*
 * Drives the password-change screen. The three setters mirror the fields from QML; click(1) copies
 * them into the submitted values and sends one operation; opSuccess closes the screen only when
 * the answer belongs to the current operation. The "提交" button exists only after viewDidLoad has
 * run.
 */
#include "modifypasswordcontroller.h"

#include "buttons.h"
#include "kmrlayout.h"
#include "navigator.h"
#include "operations.h"
#include "requestparams.h"
#include "toastservice.h"

const QString ModifyPasswordController::Title = QStringLiteral("修改密码");
const QString ModifyPasswordController::SuccessText = QStringLiteral("修改密码成功");

int ModifyPasswordController::fontSizeFor(const DeviceProfile &device)
{
    // For example, a phone whose long side is 568 gets 14, one at 667 gets 16, and a device that
    // is not phone-like gets 16 at any size.
    return device.isPhoneLike() && device.longSide() <= 568 ? 14 : 16;
}

ModifyPasswordController::ModifyPasswordController(QObject *parent) : KmrBaseController(parent) {}

void ModifyPasswordController::setOldPasswordText(const QString &text)
{
    if (m_oldText == text)
        return;
    m_oldText = text;
    emit fieldsChanged();
}

void ModifyPasswordController::setPasswordText(const QString &text)
{
    if (m_pwdText == text)
        return;
    m_pwdText = text;
    emit fieldsChanged();
}

void ModifyPasswordController::setConfirmText(const QString &text)
{
    if (m_confirmText == text)
        return;
    m_confirmText = text;
    emit fieldsChanged();
}

void ModifyPasswordController::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setBackgroundColor(KmrLayout::colorWithHex(0xE6E6E6));
    setTitle(Title);
    setNavigationLeft(BackImage, [this] { click(0); });
    // The previous button stays alive until the new one is published and is then deleted later, so
    // a view still bound to it during buttonsChanged does not read a freed object.
    ActionButton *old = m_confirm;
    m_confirm = buttonString(QStringLiteral("提交"), 173.5, [this] { click(1); });
    emit buttonsChanged();
    if (old)
        old->deleteLater();
}

void ModifyPasswordController::click(int tag)
{
    if (tag != 1) {
        pop(true);
        return;
    }
    // The snapshot is taken before the empty check, so the accessors show the last tap's texts
    // even when nothing is sent. Any empty field ends the tap silently, with no toast.
    m_oldPwd = m_oldText;
    m_pwd = m_pwdText;
    m_pwdConfirm = m_confirmText;
    if (m_oldPwd.isEmpty() || m_pwd.isEmpty() || m_pwdConfirm.isEmpty())
        return;
    passwordModify();
}

void ModifyPasswordController::touchesEnded()
{
    emit keyboardDismissed();
}

void ModifyPasswordController::passwordModify()
{
    // One change per tap: a second one while the first runs would meet a changed old password.
    if (operation() && operation()->isRunning())
        return;
    auto op = makeOperation<ModifyPasswordOperation>(
        this, RequestParams::shopChangePassword(m_oldPwd, m_pwd, m_pwdConfirm));
    setOperation(op);
    op->executeOp();
}

void ModifyPasswordController::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isCurrentAnswer())
        return;
    // On the window's root, so that it stays while this screen goes.
    ToastService::instance()->makeToast(SuccessText, 3.0, ToastService::Center, Navigator::getCurrentVC());
    pop(true);
}
