// A shop's day through the screens: the application frame with every screen library, the sandbox
// service in-process on loopback, and each step taken by the screens' own actions as a tap would take
// it, from the sign-in screen through the tabs and the screens they open to signing out.

#include "aboutuscontroller.h"
#include "amountsuccesspage.h"
#include "apptestenv.h"
#include "bindplatformcontroller.h"
#include "cancelordercontroller.h"
#include "fake_platform.h"
#include "feedbackcontroller.h"
#include "homepage.h"
#include "kmrlistorderpage.h"
#include "kmrsendorderpage.h"
#include "kmrsettingpage.h"
#include "loginpage.h"
#include "messagecentercontroller.h"
#include "messagedetailcontroller.h"
#include "modifypasswordcontroller.h"
#include "myaccountcontroller.h"
#include "nsutil.h"
#include "orderinfopage.h"
#include "orderlistview.h"
#include "ordersearchcontroller.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "sandboxserver.h"
#include "sandboxservice.h"
#include "sandboxtesting.h"
#include "searchresultcontroller.h"
#include "sendorderview.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "toastservice.h"
#include "vxpageviewcontroller.h"
#include "withdrawcashpage.h"

#include <QTest>

#include <memory>

class TestShopScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aShopsDay();

private:
    template <class Screen> Screen *top() const
    {
        return qobject_cast<Screen *>(m_env->window()->topScreen());
    }
    template <class Screen> Screen *waitForTop() const
    {
        waitUntil([this] { return top<Screen>() != nullptr; });
        return top<Screen>();
    }
    // Signs in through the sign-in screen's fields and button; whether the home came.
    bool signInThroughTheScreen(const QString &password);
    // The settings tab's tap on a row or shortcut; the screen it pushed.
    template <class Screen> Screen *openFromSettings(int tag);
    bool toasted(const QString &text) const
    {
        return waitUntil([text] { return ToastService::instance()->texts().contains(text); });
    }

    Config m_saved;
    QStringList m_log;
    std::unique_ptr<SandboxServer> m_sandbox;
    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<FakePlatform> m_platform;
};

void TestShopScreens::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
    m_saved = Config::current();
}

void TestShopScreens::init()
{
    m_sandbox = std::make_unique<SandboxServer>(testOptions(&m_log));
    QVERIFY2(m_sandbox->start(0) != 0, qPrintable(m_sandbox->errorText()));
    Config config = m_saved;
    config.endpoint = m_sandbox->endpoint();
    Config::setCurrent(config);
    m_env = std::make_unique<AppTestEnv>();
    m_platform = std::make_unique<FakePlatform>();
    m_env->app()->setPlatform(m_platform->platform());
    m_env->app()->setHasNet(true);
}

void TestShopScreens::cleanup()
{
    // Requests still on their way end before the frame goes.
    QTest::qWait(200);
    m_env.reset();
    m_platform.reset();
    m_sandbox.reset();
    Config::setCurrent(m_saved);
}

bool TestShopScreens::signInThroughTheScreen(const QString &password)
{
    Navigator *nav = m_env->window();
    auto *page = top<LoginPage>();
    if (!page)
        return false;
    if (page->property("introVisible").toBool())
        QMetaObject::invokeMethod(page, "dismissIntro");
    page->setTextName(SandboxService::DemoPhone);
    page->setTextPwd(password);
    page->loginClick();
    return waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::Home; });
}

template <class Screen> Screen *TestShopScreens::openFromSettings(int tag)
{
    Navigator *nav = m_env->window();
    nav->tabTapped(2);
    auto *settings = qobject_cast<KmrSettingPage *>(nav->stack(2).value(0));
    if (!settings || nav->topScreen() != settings)
        return nullptr;
    settings->click(tag);
    return waitForTop<Screen>();
}

void TestShopScreens::aShopsDay()
{
    const QString password = testOptions().demoPassword;
    Navigator *nav = m_env->window();

    // Sign-in.
    m_env->app()->showLoginPage();
    QVERIFY(signInThroughTheScreen(password));
    QVERIFY(!NSUtil::shop_Session().isEmpty());
    QCOMPARE(nav->stackCount(), 3);

    // The send tab: one batch row sent for the first platform.
    auto *send = qobject_cast<KmrSendOrderPage *>(nav->topScreen());
    QVERIFY(send);
    QVERIFY(waitUntil([send] { return send->modesBuilt(); }));
    SendOrderView *rows = send->listView();
    rows->setOrderId(0, QStringLiteral("E2E-0001"));
    rows->setOrderMoney(0, QStringLiteral("18.5"));
    rows->sendOrderClick();
    QVERIFY(toasted(QStringLiteral("发单成功")));

    // The order list with the demo shop's pending orders, and one order's detail.
    nav->tabTapped(1);
    auto *orders = qobject_cast<KmrListOrderPage *>(nav->topScreen());
    QVERIFY(orders);
    QVERIFY(waitUntil([orders] { return orders->listView() != nullptr; }));
    RecordListModel *pending = orders->listView()->leftData()->model();
    QVERIFY(waitUntil([pending] { return pending->rowCount() > 0; }));
    const QString orderId = pending->get(0).value(QStringLiteral("order_id")).toString();
    QVERIFY(!orderId.isEmpty());
    orders->listView()->rowClick(0, 0, orderId);
    auto *detail = waitForTop<OrderInfoPage>();
    QVERIFY(detail);
    QVERIFY(waitUntil([detail] { return detail->loaded(); }));
    QCOMPARE(detail->orderInfo().order_id.text(), orderId);
    detail->navigationLeft()->click();
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));

    // Cancel a pending order from its row, with the first reason.
    orders->listView()->clickCancle(0, 0, orderId);
    auto *cancel = waitForTop<CancelOrderController>();
    QVERIFY(cancel);
    cancel->didSelectRow(0);
    cancel->click(1);
    QVERIFY(toasted(QStringLiteral("取消成功")));
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));
    QVERIFY(waitUntil([pending, orderId] { return pending->indexOf("order_id", orderId) < 0; }));

    // The search with its default criteria finds today's orders.
    orders->searchBtnClick();
    auto *search = waitForTop<OrderSearchController>();
    QVERIFY(search);
    search->click(5);
    auto *results = waitForTop<SearchResultController>();
    QVERIFY(results);
    QVERIFY(waitUntil([results] { return results->results()->model()->rowCount() > 0; }));
    nav->popToRoot(false);
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));

    // The settings tab with the shop's balance figure.
    nav->tabTapped(2);
    auto *settings = qobject_cast<KmrSettingPage *>(nav->topScreen());
    QVERIFY(settings);
    QVERIFY(waitUntil([settings] { return !settings->balanceText().isEmpty(); }));
    // The header shows the shop stored by the send tab's "shop.get" when the tab was first built.
    QVERIFY(!settings->shopName().isEmpty());

    // The balance screen, and a withdrawal from it that lowers the balance.
    auto *balance = openFromSettings<MyAccountController>(8);
    QVERIFY(balance);
    QVERIFY(waitUntil([balance] { return !balance->balanceText().isEmpty(); }));
    balance->click(1);
    auto *withdraw = waitForTop<WithdrawCashPage>();
    QVERIFY(withdraw);
    withdraw->setAmount(QStringLiteral("1.50"));
    withdraw->submit();
    auto *withdrawn = waitForTop<WithdrawCashSuccessPage>();
    QVERIFY2(withdrawn, qPrintable(ToastService::instance()->texts().join(QLatin1Char('|'))));
    withdrawn->navigationLeft()->click();
    QVERIFY(waitUntil([nav, balance] { return nav->topScreen() == balance; }));
    balance->click(0);
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Platform binding: the shop's platforms come checked.
    auto *binding = openFromSettings<BindPlatformController>(1);
    QVERIFY(binding);
    QVERIFY(waitUntil([binding] { return binding->bindBtn() && binding->bindBtn()->isEnabled(); }));
    binding->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Statistics.
    auto *statistics = openFromSettings<VxPageViewController>(9);
    QVERIFY(statistics);
    statistics->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // The about page.
    auto *about = openFromSettings<AboutUsController>(6);
    QVERIFY(about);
    about->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Feedback, stored as typed.
    auto *feedback = openFromSettings<FeedBackController>(2);
    QVERIFY(feedback);
    feedback->textViewDidBeginEditing();
    feedback->textViewDidChange(QStringLiteral("午间高峰希望多派骑手"));
    feedback->click(1);
    QVERIFY(toasted(QStringLiteral("反馈成功")));
    const JsonValue::Array advice = simCall(*m_sandbox, QStringLiteral("/sim/state"))["advice"].toArray();
    QVERIFY(!advice.isEmpty());
    QCOMPARE(advice.last()["content"].toString(), QStringLiteral("午间高峰希望多派骑手"));
    feedback->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // The message centre and one message.
    auto *messages = openFromSettings<MessageCenterController>(10);
    QVERIFY(messages);
    QVERIFY(waitUntil([messages] { return messages->messages()->model()->rowCount() > 0; }));
    const QString title = messages->messages()->model()->get(0).value(QStringLiteral("title")).toString();
    messages->didSelectRow(0);
    auto *message = waitForTop<MessageDetailController>();
    QVERIFY(message);
    QVERIFY(waitUntil([message] { return message->isLoaded(); }));
    QCOMPARE(message->messageTitle(), title);
    message->navigationLeft()->click();
    QVERIFY(waitUntil([nav, messages] { return nav->topScreen() == messages; }));
    messages->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // A password change.
    const QString newPassword = QStringLiteral("Spring-2027");
    auto *change = openFromSettings<ModifyPasswordController>(4);
    QVERIFY(change);
    change->setOldPasswordText(password);
    change->setPasswordText(newPassword);
    change->setConfirmText(newPassword);
    change->click(1);
    QVERIFY(toasted(QStringLiteral("修改密码成功")));
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Sign-out: the sign-in screen, the session gone; the new password signs in, the old one no more.
    settings->click(7);
    QVERIFY(settings->logoutAlert()->isVisible());
    settings->logoutAlert()->clickedButtonAtIndex(1);
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::SignIn; }));
    QVERIFY(NSUtil::shop_Session().isEmpty());
    auto *signIn = top<LoginPage>();
    QVERIFY(signIn);
    ToastService::reset();
    signIn->setTextName(SandboxService::DemoPhone);
    signIn->setTextPwd(password);
    signIn->loginClick();
    QVERIFY(waitUntil([] { return !ToastService::instance()->texts().isEmpty(); }));
    QVERIFY(waitUntil([signIn] { return !signIn->HUD(); }));
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    QVERIFY(signInThroughTheScreen(newPassword));
}

QTEST_MAIN(TestShopScreens)
#include "tst_shopscreens.moc"
