/*
 * Shows the last page's texts: the constructor sets the registration texts, and viewDidLoad()
 * switches the title and hides the labels when which is 1. It then builds the button that returns
 * to sign-in. which must be set before viewDidLoad() for the texts to follow it.
 */
#include "registerfouthpage.h"

#include "appdelegate.h"
#include "buttons.h"

RegisterFouthPage::RegisterFouthPage(QObject *parent)
    : KmrBaseController(parent), m_titleA(QStringLiteral("注册成功")),
      m_label1(QStringLiteral("您的店铺已开通，欢迎使用")),
      m_label2(QStringLiteral("请返回登录页，用注册的手机号码和密码登录"))
{
}

void RegisterFouthPage::setWhich(int which)
{
    if (m_which == which)
        return;
    m_which = which;
    emit textsChanged();
}

void RegisterFouthPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    if (m_which == 1) {
        m_titleA = QStringLiteral("密码修改成功");
        m_labelsHidden = true;
        emit textsChanged();
    }
    // The old button is deleted later, after buttonsChanged has moved the view to the new one.
    ActionButton *old = m_backBtn;
    m_backBtn = buttonString(QStringLiteral("返回"), 220, [this] { backToLogin(); });
    emit buttonsChanged();
    if (old)
        old->deleteLater();
}

void RegisterFouthPage::backToLogin()
{
    AppDelegate::appDeg()->showLoginPage();
}
