// The balance screen against a loopback fixture server: the requests of every appearance, the
// figure, the paged records with the day's spending, the date picker, stale and malformed answers,
// failures, the doors to withdrawal and top-up, and the row texts.

#include "centretestenv.h"
#include "jsontestutil.h"
#include "modelrows.h"
#include "myaccountcontroller.h"
#include "nsutil.h"

#include <QtTest>

namespace {
// Builds the body of a "balance.get_list" answer. It holds one record per id, and every record has
// the same type, amount, balance and create time. It also carries pages, a total equal to the
// number of ids, and spend_amount. For example, balancePage({1, 2}, 1) gives two records, pages 1,
// total 2 and spend "12.00".
QByteArray balancePage(std::initializer_list<int> ids, int pages, const char *spend = "12.00")
{
    JsonValue::Array list;
    for (int id : ids)
        list.append(JsonValue(JsonObject{{"balance_id", QString::number(id)},
                                         {"balance_type_title", "配送费"},
                                         {"amount", "-6.00"},
                                         {"balance", "94.00"},
                                         {"create_time", "2016-09-29 14:05:33"}}));
    // FixtureServer::envelope wraps the object as the answer body, so callers pass the result
    // straight to a Reply with status 200.
    return FixtureServer::envelope(
        JsonObject{{"list", list}, {"pages", pages}, {"total", int(ids.size())}, {"spend_amount", spend}});
}

// A "shop.get" answer for shop 12 whose valid_balance is the given text. The settings tab and the
// balance screen each take one of these from the queue in turn.
FixtureServer::Reply shopReply(const char *validBalance)
{
    return FixtureServer::envelopeReply(JsonObject{{"shop_id", 12}, {"valid_balance", validBalance}});
}

// The expected model rows when only the balance_id role is compared. Ids are given as text because
// the records carry them as strings.
QList<QVariantList> idRows(std::initializer_list<int> ids)
{
    QList<QVariantList> rows;
    for (int id : ids)
        rows.append(QVariantList{QString::number(id)});
    return rows;
}
} // namespace

// Each slot runs against its own CentreTestEnv. The server's queue, the received requests and the
// stored shop therefore start fresh every time.
class TestBalance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appearanceLoadsFigureAndFirstPage();
    void pagesToTheEnd();
    void emptyFirstPageShowsTheEmptyText();
    void oddPageCountPagesOn_data();
    void oddPageCountPagesOn();
    void choosingADayReloadsOnlyTheList();
    void oldDaysAnswerChangesNothing();
    void answerWithoutDataEndsTheRefresh();
    void unusableAnswersKeepWhatIsShown();
    void failureToastsAndEndsTheRefresh();
    void noticeRefreshesOnlyTheFigure();
    void doorsAndBack_data();
    void doorsAndBack();
    void rowTexts_data();
    void rowTexts();
    void dayTexts();

private:
    // The balance screen pushed on the settings tab, after its first answers.
    MyAccountController *showBalance(const QByteArray &page, const char *figure = "100.00");

    std::unique_ptr<CentreTestEnv> m_env;
};

void TestBalance::init()
{
    // A new environment per test: shop 12 signed in with "session-12", and the endpoint pointed at
    // that test's fixture server.
    m_env = std::make_unique<CentreTestEnv>();
}

void TestBalance::cleanup()
{
    // Drops the "RechargePage" factory that doorsAndBack registers, so it does not outlive that
    // test. The environment goes after it, and its destructor waits for requests still running.
    ScreenRegistry::remove(QStringLiteral("RechargePage"));
    m_env.reset();
}

MyAccountController *TestBalance::showBalance(const QByteArray &page, const char *figure)
{
    // The settings tab asks first, then the balance screen.
    m_env->server.enqueue(QStringLiteral("shop.get"), shopReply("1"));
    // The balance screen's own "shop.get" comes second. This answer carries the figure that the
    // screen is expected to show.
    m_env->server.enqueue(QStringLiteral("shop.get"), shopReply(figure));
    m_env->server.enqueue(QStringLiteral("balance.get_list"), FixtureServer::Reply(200, page));
    auto *screen = m_env->pushOnSettingsTab<MyAccountController>(QStringLiteral("MyAccountController"));
    // Both waits must succeed: the list's refresh has ended and the figure text matches. On a
    // timeout the helper returns nullptr, which callers catch with QVERIFY.
    if (!screen || !waitUntil([screen] { return !screen->records()->isRefreshing(); }) ||
        !waitUntil([screen, figure] { return screen->balanceText() == QLatin1String(figure); }))
        return nullptr;
    return screen;
}

void TestBalance::appearanceLoadsFigureAndFirstPage()
{
    MyAccountController *screen = showBalance(balancePage({1, 2}, 1), "1200.50");
    QVERIFY(screen);
    QCOMPARE(screen->title(), QStringLiteral("我的余额"));
    QVERIFY(!screen->hasHUD());
    QCOMPARE(screen->balanceText(), QStringLiteral("1200.50"));
    QCOMPARE(screen->spendAmount(), QStringLiteral("12.00"));
    COMPARE_MODEL_ROWS(screen->records()->model(),
                       (QList<QByteArray>{"balance_id", "tradeTime", "balanceLine"}),
                       (QList<QVariantList>{{"1", "14:05", "余额:94.00"}, {"2", "14:05", "余额:94.00"}}));
    QVERIFY(!screen->records()->footerAttached());
    QVERIFY(!screen->records()->emptyShown());
    QVERIFY(m_env->env->app()->isAccountPage());

    // The pair figure + "元" is centred in the header, "元" 5 points above the figure's bottom.
    const BalanceFrames f = screen->frames();
    // The left edge is half of what remains of 375 after the floored width of both labels. For
    // example, widths 80.4 and 15.2 floor to 95, so left is (375 - 95) / 2 = 140.
    QCOMPARE(f.figure.left(), (375 - std::floor(f.figure.width() + f.unit.width())) / 2);
    QCOMPARE(f.unit.left(), f.figure.right());
    QCOMPARE(f.unit.bottom(), f.figure.bottom() - 5);

    // The first received request is the settings tab's "shop.get", so dropping it leaves exactly
    // the balance screen's two requests.
    const QList<FixtureServer::ReceivedRequest> sent = m_env->server.received().mid(1);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).serviceMethod, QStringLiteral("shop.get"));
    QCOMPARE(sent.at(1).serviceMethod, QStringLiteral("balance.get_list"));
    const JsonObject &params = sent.at(1).params;
    // The id goes out as the number 12, because signIn stores it as number text. The session goes
    // out as a string.
    QCOMPARE(params.value(QStringLiteral("shop_id")), JsonValue(12));
    QCOMPARE(params.value(QStringLiteral("shop_session")), JsonValue("session-12"));
    // With no day chosen, start_time is today as NSUtil formats it. Paging values are sent as
    // strings.
    QCOMPARE(params.value(QStringLiteral("start_time")), JsonValue(NSUtil::getNowDate()));
    QCOMPARE(params.value(QStringLiteral("page_size")), JsonValue("10"));
    QCOMPARE(params.value(QStringLiteral("page_no")), JsonValue("1"));
}

void TestBalance::pagesToTheEnd()
{
    // With pages 3 the footer stays attached until page 3 has arrived.
    MyAccountController *screen = showBalance(balancePage({1}, 3));
    QVERIFY(screen);
    PagedList *records = screen->records();
    QVERIFY(records->footerAttached());
    m_env->server.enqueue(QStringLiteral("balance.get_list"), FixtureServer::Reply(200, balancePage({2}, 3)));
    records->pullUp();
    QVERIFY(waitUntil([records] { return !records->isRefreshing(); }));
    QVERIFY(records->footerAttached());
    // The second pull-up asks for page 2, and the footer stays because page 3 is still to come.
    QCOMPARE(m_env->server.lastReceived().params.value(QStringLiteral("page_no")), JsonValue("2"));
    m_env->server.enqueue(QStringLiteral("balance.get_list"), FixtureServer::Reply(200, balancePage({3}, 3)));
    records->pullUp();
    QVERIFY(waitUntil([records] { return !records->isRefreshing(); }));
    // After page 3 the footer detaches and the rows from all three pages are kept in order.
    QVERIFY(!records->footerAttached());
    COMPARE_MODEL_ROWS(records->model(), {"balance_id"}, idRows({1, 2, 3}));

    // Past the last page a pull-up sends nothing.
    const qsizetype before = m_env->server.receivedCount();
    records->pullUp();
    // A short wait gives any stray request time to reach the server before the count is compared.
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), before);
}

void TestBalance::emptyFirstPageShowsTheEmptyText()
{
    // An empty list with pages 0 shows the empty text, and the day's spending still comes from the
    // answer.
    MyAccountController *screen = showBalance(balancePage({}, 0, "0.00"));
    QVERIFY(screen);
    QCOMPARE(screen->records()->model()->count(), 0);
    QVERIFY(screen->records()->emptyShown());
    QCOMPARE(screen->records()->emptyText(), QStringLiteral("暂无明细"));
    QCOMPARE(screen->spendAmount(), QStringLiteral("0.00"));
}

// A "pages" that is not a non-negative number is unknown: the records page on to an empty page.
void TestBalance::oddPageCountPagesOn_data()
{
    QTest::addColumn<JsonValue>("pages");
    QTest::newRow("negative") << JsonValue(-1);
    QTest::newRow("not a number") << JsonValue("abc");
}

void TestBalance::oddPageCountPagesOn()
{
    QFETCH(JsonValue, pages);
    // Each page carries the row's odd "pages" value and no "total". With the page count unknown,
    // paging goes on until an empty page arrives.
    const auto page = [&pages](std::initializer_list<int> ids) {
        JsonValue::Array list;
        for (int id : ids)
            list.append(JsonValue(JsonObject{{"balance_id", QString::number(id)}}));
        return FixtureServer::Reply(
            200, FixtureServer::envelope(JsonObject{{"list", list}, {"pages", pages}, {"spend_amount", "1.00"}}));
    };
    // As in showBalance, the first "shop.get" answers the settings tab and the second answers the
    // balance screen.
    m_env->server.enqueue(QStringLiteral("shop.get"), shopReply("1"));
    m_env->server.enqueue(QStringLiteral("shop.get"), shopReply("100.00"));
    m_env->server.enqueue(QStringLiteral("balance.get_list"), page({1}));
    auto *screen = m_env->pushOnSettingsTab<MyAccountController>(QStringLiteral("MyAccountController"));
    QVERIFY(screen);
    PagedList *records = screen->records();
    // The row count is part of the wait, so the first page has been applied before the footer is
    // checked.
    QVERIFY(waitUntil([records] { return !records->isRefreshing() && records->model()->count() == 1; }));
    QVERIFY(records->footerAttached());

    m_env->server.enqueue(QStringLiteral("balance.get_list"), page({}));
    records->pullUp();
    QVERIFY(waitUntil([records] { return !records->isRefreshing(); }));
    QCOMPARE(m_env->server.lastReceived().params.value(QStringLiteral("page_no")), JsonValue("2"));
    // The empty page 2 ends the paging: the footer detaches and the only row is still the one from
    // page 1.
    QVERIFY(!records->footerAttached());
    COMPARE_MODEL_ROWS(records->model(), {"balance_id"}, idRows({1}));
}

void TestBalance::choosingADayReloadsOnlyTheList()
{
    MyAccountController *screen = showBalance(balancePage({1, 2}, 1));
    QVERIFY(screen);
    // Tag 3 opens the day picker on today's date.
    screen->click(3);
    QVERIFY(screen->dayPicker()->isOpen());
    QCOMPARE(screen->dayPicker()->date(), QDate::currentDate());
    // A second tap opens no second picker.
    screen->click(3);
    QVERIFY(screen->dayPicker()->isOpen());

    m_env->server.enqueue(QStringLiteral("balance.get_list"),
                          FixtureServer::Reply(200, balancePage({7}, 1)).held());
    const qsizetype before = m_env->server.receivedCount();
    screen->dayPicker()->confirm(QStringLiteral("2016-09-29"));
    QVERIFY(!screen->dayPicker()->isOpen());
    // The old day's rows go at once.
    QCOMPARE(screen->records()->model()->count(), 0);
    // The header shows the chosen day as a year text and a month-and-day text.
    QCOMPARE(screen->year(), QStringLiteral("2016年"));
    QCOMPARE(screen->month(), QStringLiteral("09月 29日"));
    QVERIFY(m_env->server.waitForRequests(before + 1));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("balance.get_list"));
    // The new day becomes start_time, and paging restarts from page 1.
    QCOMPARE(request.params.value(QStringLiteral("start_time")), JsonValue("2016-09-29"));
    QCOMPARE(request.params.value(QStringLiteral("page_no")), JsonValue("1"));
    m_env->server.releaseHeld();
    QVERIFY(waitUntil([screen] { return screen->records()->model()->count() == 1; }));
    // The figure is not asked for again.
    QCOMPARE(m_env->server.receivedCount(), before + 1);

    // Cancel just closes; an unreadable day changes nothing.
    screen->click(3);
    screen->dayPicker()->cancel();
    QVERIFY(!screen->dayPicker()->isOpen());
    screen->click(3);
    // 2016-02-30 is not a real date, so the current day stays as it was.
    screen->dayPicker()->confirm(QStringLiteral("2016-02-30"));
    QCOMPARE(screen->currentDate(), QStringLiteral("2016-09-29"));
}

void TestBalance::oldDaysAnswerChangesNothing()
{
    MyAccountController *screen = showBalance(balancePage({1}, 2));
    QVERIFY(screen);
    // Page 2 of today is slow; meanwhile another day is chosen and answers first.
    m_env->server.enqueue(QStringLiteral("balance.get_list"),
                          FixtureServer::Reply(200, balancePage({2}, 2)).held());
    screen->records()->pullUp();
    // Waiting until the answer is held makes sure the pull-up's request left before the day
    // changed.
    QVERIFY(waitUntil([this] { return m_env->server.heldCount() == 1; }));
    m_env->server.enqueue(QStringLiteral("balance.get_list"),
                          FixtureServer::Reply(200, balancePage({9}, 1, "3.00")));
    screen->click(3);
    screen->dayPicker()->confirm(QStringLiteral("2016-09-29"));
    QVERIFY(waitUntil([screen] { return screen->spendAmount() == QLatin1String("3.00"); }));
    // Releasing the old day's page 2 now. The 150 ms wait lets the screen handle it, and the rows
    // and spending must still be those of the new day.
    m_env->server.releaseHeld();
    QTest::qWait(150);
    COMPARE_MODEL_ROWS(screen->records()->model(), {"balance_id"}, idRows({9}));
    QCOMPARE(screen->spendAmount(), QStringLiteral("3.00"));
}

void TestBalance::answerWithoutDataEndsTheRefresh()
{
    MyAccountController *screen = showBalance(balancePage({1}, 1));
    QVERIFY(screen);
    // An envelope whose data is null: the pull-down's refresh must still end, and the rows and
    // spending stay as they were.
    m_env->server.enqueue(QStringLiteral("balance.get_list"), FixtureServer::envelopeReply(JsonValue()));
    screen->records()->pullDown();
    QVERIFY(waitUntil([screen] { return !screen->records()->isRefreshing(); }));
    COMPARE_MODEL_ROWS(screen->records()->model(), {"balance_id"}, idRows({1}));
    QCOMPARE(screen->spendAmount(), QStringLiteral("12.00"));
}

// Records without their id are left out of the page; a "shop.get" without the shop (an empty
// shop, no body) keeps the figure on show.
void TestBalance::unusableAnswersKeepWhatIsShown()
{
    // Of six records, only two are kept: id "1" and the numeric id 2, which is shown as the text
    // "2". The records with a missing, null, object or empty id are dropped.
    const QByteArray page = FixtureServer::envelope(
        parse(R"({"list":[{"balance_id":"1","amount":"-6.00"},{"amount":"-1.00"},{"balance_id":null},
                          {"balance_id":{}},{"balance_id":""},{"balance_id":2,"amount":"8.00"}],
                  "pages":1,"spend_amount":"6.00"})"));
    MyAccountController *screen = showBalance(page, "88.00");
    QVERIFY(screen);
    COMPARE_MODEL_ROWS(screen->records()->model(), (QList<QByteArray>{"balance_id", "amount"}),
                       (QList<QVariantList>{{"1", "-6.00"}, {"2", "8.00"}}));

    for (const FixtureServer::Reply &reply :
         {FixtureServer::envelopeReply(JsonObject{}), FixtureServer::Reply(204), FixtureServer::Reply(200)}) {
        const qsizetype before = m_env->server.receivedCount();
        m_env->server.enqueue(QStringLiteral("shop.get"), reply);
        // refershO2OTip with no argument sends only a "shop.get". The 100 ms wait after the
        // request lets the answer be handled.
        screen->refershO2OTip(std::nullopt);
        QVERIFY(m_env->server.waitForRequests(before + 1));
        QTest::qWait(100);
        QCOMPARE(screen->balanceText(), QStringLiteral("88.00"));
        // The stored shop also keeps the figure from showBalance's answer, so an unusable answer
        // overwrites nothing there.
        QCOMPARE(ShopInfo::getShopInfo().value_or(JsonValue())["valid_balance"].text(),
                 QStringLiteral("88.00"));
    }
}

void TestBalance::failureToastsAndEndsTheRefresh()
{
    MyAccountController *screen = showBalance(balancePage({1}, 1));
    QVERIFY(screen);
    // Both answers fail with code 30001 and their own messages. viewDidAppear sends both requests
    // again.
    m_env->server.enqueue(QStringLiteral("shop.get"),
                          FixtureServer::envelopeReply(JsonValue(), 30001, QStringLiteral("店铺不存在")));
    m_env->server.enqueue(QStringLiteral("balance.get_list"),
                          FixtureServer::envelopeReply(JsonValue(), 30001, QStringLiteral("明细查询失败")));
    screen->viewDidAppear(false);
    QVERIFY(waitUntil([screen] { return !screen->records()->isRefreshing(); }));
    // Each failure gives its own toast. The order in which the two answers land is not fixed, so
    // the texts are checked with contains.
    QVERIFY(waitUntil([] { return ToastService::instance()->texts().size() == 2; }));
    QVERIFY(ToastService::instance()->texts().contains(QStringLiteral("明细查询失败")));
    QVERIFY(ToastService::instance()->texts().contains(QStringLiteral("店铺不存在")));
    QCOMPARE(screen->balanceText(), QStringLiteral("100.00"));
    COMPARE_MODEL_ROWS(screen->records()->model(), {"balance_id"}, idRows({1}));

    // A session error: the re-login alert, the refresh ends.
    m_env->server.enqueue(QStringLiteral("balance.get_list"),
                          FixtureServer::envelopeReply(JsonValue(), 20027, {}));
    screen->records()->pullDown();
    QVERIFY(waitUntil([screen] { return !screen->records()->isRefreshing(); }));
    QVERIFY(AlertViewUtil::sharedManager()->alertView()->isVisible());
}

void TestBalance::noticeRefreshesOnlyTheFigure()
{
    MyAccountController *screen = showBalance(balancePage({1}, 1));
    QVERIFY(screen);
    const qsizetype before = m_env->server.receivedCount();
    m_env->server.enqueue(QStringLiteral("shop.get"), shopReply("400.00"));
    // A notice asks for the figure alone: exactly one new request, and it is a "shop.get".
    screen->refershO2OTip(std::nullopt);
    QVERIFY(waitUntil([screen] { return screen->balanceText() == QLatin1String("400.00"); }));
    QCOMPARE(m_env->server.receivedCount(), before + 1);
    QCOMPARE(m_env->server.lastReceived().serviceMethod, QStringLiteral("shop.get"));
}

void TestBalance::doorsAndBack_data()
{
    // Each row taps tag 3 to open the picker, then the row's tag. The row gives the expected top
    // screen by object or class name, and its title. An empty screen means nothing is pushed.
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("title");
    QTest::newRow("withdrawal") << 1 << "WithdrawCashPage"
                                << "提现";
    QTest::newRow("top-up") << 2 << "RechargePage"
                            << "充值";
    QTest::newRow("other tag") << 4 << ""
                               << "";
    QTest::newRow("back") << 0 << "KmrSettingPage"
                          << "";
}

void TestBalance::doorsAndBack()
{
    QFETCH(int, tag);
    QFETCH(QString, screen);
    QFETCH(QString, title);
    // A plain controller named "RechargePage" is registered, so the top screen can be matched by
    // object name after a top-up tap.
    ScreenRegistry::add(QStringLiteral("RechargePage"), [] {
        auto *s = new KmrBaseController;
        s->setObjectName(QStringLiteral("RechargePage"));
        return s;
    });
    // QPointer because the back tag pops the balance screen, which may then be deleted.
    QPointer<MyAccountController> balance = showBalance(balancePage({1}, 1));
    QVERIFY(balance);
    balance->click(3);
    balance->click(tag);
    ViewController *top = m_env->env->window()->topScreen();
    if (screen.isEmpty()) {
        QCOMPARE(top, balance);
        return;
    }
    // The top screen is named by its object name when it has one, and otherwise by its class name.
    QCOMPARE(top->objectName().isEmpty() ? top->className() : top->objectName(), screen);
    if (tag == 0) {
        // The picker closed first; the screen has left its stack.
        QVERIFY(!balance || !balance->dayPicker()->isOpen());
        return;
    }
    QCOMPARE(top->title(), title);
    // Both doors push screens that hide the bottom bar.
    QVERIFY(top->hidesBottomBarWhenPushed());
}

void TestBalance::rowTexts_data()
{
    // tradeTime keeps hours and minutes only when the text stamp has a time part. A date alone,
    // empty text, a number or an absent value all give an empty text.
    QTest::addColumn<JsonValue>("createTime");
    QTest::addColumn<QString>("time");
    QTest::newRow("full stamp") << JsonValue("2016-09-29 14:05:33") << "14:05";
    QTest::newRow("minutes only") << JsonValue("2016-09-29 14:05") << "14:05";
    QTest::newRow("short") << JsonValue("2016-09-29") << "";
    QTest::newRow("empty") << JsonValue("") << "";
    QTest::newRow("number") << JsonValue::fromNumberText(QStringLiteral("1475129133")) << "";
    QTest::newRow("absent") << JsonValue() << "";
}

void TestBalance::rowTexts()
{
    QFETCH(JsonValue, createTime);
    QFETCH(QString, time);
    QCOMPARE(BalanceCell::tradeTime(createTime), time);
    // balanceLine uses the number's text as it is: 94.5 stays "94.5".
    QCOMPARE(BalanceCell::balanceLine(JsonValue::fromNumberText(QStringLiteral("94.5"))),
             QStringLiteral("余额:94.5"));
}

void TestBalance::dayTexts()
{
    // yearOf and monthOf cut a yyyy-MM-dd day into the two header texts.
    QCOMPARE(MyAccountController::yearOf(QStringLiteral("2016-09-29")), QStringLiteral("2016年"));
    QCOMPARE(MyAccountController::monthOf(QStringLiteral("2016-09-29")), QStringLiteral("09月 29日"));
}

QTEST_MAIN(TestBalance)
#include "tst_balance.moc"
