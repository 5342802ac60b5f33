// The message centre and the message detail against a loopback fixture server and the sandbox
// service: the list's parameters and paging, empty and failed pages, the refresh by a message notice,
// the tap that opens a message, and the detail's id checks, answers and failures.

#include "apptestenv.h"
#include "config.h"
#include "fixtureserver.h"
#include "messagecentercontroller.h"
#include "messagedetailcontroller.h"
#include "modelrows.h"
#include "navigationstack.h"
#include "pagedlist.h"
#include "sandboxtesting.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QtTest>

// Registering the type lets detailAnswers_data use FixtureServer::Reply as a QTest data column;
// QFETCH cannot read it otherwise.
Q_DECLARE_METATYPE(FixtureServer::Reply)

namespace {

// Builds one message as the service sends it. The title is 通知 followed by the id's text, so id 1
// gives 通知1. The default time is the one listAsksTwentyAPage expects in its rows.
JsonValue messageJson(const JsonValue &id, const QString &time = QStringLiteral("2026-12-14 09:30:00"))
{
    return JsonValue(JsonObject{{"message_id", id},
                                {"title", QStringLiteral("通知%1").arg(id.text())},
                                {"content", "正文"},
                                {"create_time", time}});
}

// A page of the service: messages with these ids, and the page count.
FixtureServer::Reply page(std::initializer_list<qint64> ids, int pages)
{
    // The total is the number of ids on this page alone, while the page count is set separately.
    // For example, page({1, 2}, 3) reports a total of 2 with three pages. In these tests only the
    // page count decides whether the pull-up stays.
    JsonValue::Array list;
    for (qint64 id : ids)
        list.append(messageJson(JsonValue(id)));
    return FixtureServer::envelopeReply(
        JsonObject{{"list", list}, {"total", qint64(ids.size())}, {"pages", pages}});
}

// Rows for COMPARE_MODEL_ROWS with only a message_id column, each id as text, because the model
// holds ids as strings (1 becomes "1").
QList<QVariantList> idRows(std::initializer_list<int> ids)
{
    QList<QVariantList> rows;
    for (int id : ids)
        rows.append(QVariantList{QString::number(id)});
    return rows;
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listAsksTwentyAPage_data();
    void listAsksTwentyAPage();
    void pagesAppendAndPullDownStartsAgain();
    void emptyAndFailedPages();
    void messageNoticeLoadsPageOneAgain();
    void tapOpensTheMessage();
    void detailWithoutIdAsksNothing_data();
    void detailWithoutIdAsksNothing();
    void detailAnswers_data();
    void detailAnswers();
    void messagesPageToTheEndInTheSandbox();

private:
    // A home whose settings tab has the screen pushed on it, on show.
    template <class Screen> Screen *openOnSettingsTab(Screen *screen);

    // Made again in init and dropped in cleanup, so each test function and each data row gets its
    // own fixture server and answer queue.
    std::unique_ptr<ServerTestEnv> m_env;
};

void TestMessages::initTestCase()
{
    // Runs once for the class, before any init.
    shopOrdersInit();
    shopCentreInit();
    // The tab roots' own requests would take the fixture answers queued for the screen under test.
    useQuietTabRoots(true);
}

void TestMessages::init()
{
    // The environment must exist before anything is queued, because each test enqueues on this
    // server.
    m_env = std::make_unique<ServerTestEnv>();
    QVERIFY(m_env->server.isListening());
    // The stored shop ids are what every request carries as shop_id and shop_session;
    // detailAnswers expects shop_id "7".
    ServerTestEnv::storeShopIds();
}

void TestMessages::cleanup()
{
    // Tearing the environment down ends its server, so no queued or late answer reaches the next
    // test.
    m_env.reset();
}

template <class Screen> Screen *TestMessages::openOnSettingsTab(Screen *screen)
{
    // Tab 2 is the settings tab. The home is shown first so the tab exists to push onto.
    m_env->app()->showHomePage();
    Navigator *nav = m_env->window();
    nav->selectTab(2);
    screen->setHidesBottomBarWhenPushed(true);
    // Returns null when the push is refused, which is why every caller checks the result.
    return nav->push(screen) ? screen : nullptr;
}

void TestMessages::listAsksTwentyAPage_data()
{
    QTest::addColumn<bool>("tokenStored");
    QTest::newRow("no push token") << false;
    QTest::newRow("push token stored") << true;
}

void TestMessages::listAsksTwentyAPage()
{
    QFETCH(bool, tokenStored);
    // Only this data row stores a push token. The other row expects the request to carry no
    // push_token key at all.
    if (tokenStored)
        UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(QStringLiteral("tok")));
    // The answer is queued before the centre opens, because the centre asks for page 1 as soon as
    // it is shown.
    m_env->server.enqueue(page({1, 2}, 1));
    auto *centre = openOnSettingsTab(new MessageCenterController);
    QVERIFY(centre);
    QCOMPARE(centre->title(), QStringLiteral("消息中心"));
    QVERIFY(m_env->app()->isMessageCenter());

    // Page 1 is asked for at once.
    QVERIFY(m_env->server.waitForRequests(1));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("message.get_list"));
    // The keys are compared in order. Inserting at index 4 puts push_token between page_no and
    // page_size.
    QStringList keys = {"shop_id", "shop_session", "is_pages", "page_no", "page_size"};
    if (tokenStored)
        keys.insert(4, QStringLiteral("push_token"));
    QCOMPARE(request.params.keys(), keys);
    QCOMPARE(request.params.value("is_pages").toString(), QStringLiteral("true"));
    QCOMPARE(request.params.value("page_no").toString(), QStringLiteral("1"));
    QCOMPARE(request.params.value("page_size").toString(), QStringLiteral("20"));
    // Without a stored token the value must read as empty text.
    QCOMPARE(request.params.value("push_token").toString(), tokenStored ? QStringLiteral("tok") : QString());
    QVERIFY(waitUntil([centre] { return !centre->messages()->isRefreshing(); }));
    COMPARE_MODEL_ROWS(
        centre->messages()->model(), (QList<QByteArray>{"message_id", "title", "create_time"}),
        (QList<QVariantList>{{"1", "通知1", "2026-12-14 09:30:00"}, {"2", "通知2", "2026-12-14 09:30:00"}}));
    // A reply that says one page leaves no pull-up.
    QVERIFY(!centre->messages()->footerAttached());
}

void TestMessages::pagesAppendAndPullDownStartsAgain()
{
    // A page count of 3 means the pull-up is attached after page 1.
    m_env->server.enqueue(page({1, 2}, 3));
    auto *centre = openOnSettingsTab(new MessageCenterController);
    QVERIFY(centre);
    PagedList *list = centre->messages();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    QVERIFY(list->footerAttached());

    // Each pull-up asks for the next page number, and its rows are appended after the ones already
    // shown.
    m_env->server.enqueue(page({3}, 3));
    centre->footerRereshing();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    QCOMPARE(m_env->server.lastReceived().params.value("page_no").toString(), QStringLiteral("2"));
    m_env->server.enqueue(page({4}, 3));
    centre->footerRereshing();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    COMPARE_MODEL_ROWS(list->model(), {"message_id"}, idRows({1, 2, 3, 4}));
    // After the last page there is no pull-up: a further one asks nothing.
    QVERIFY(!list->footerAttached());
    // After page 3 of 3, a pull-up sends nothing. The count stays at the three page requests, and
    // the short wait gives any stray request time to arrive.
    centre->footerRereshing();
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 3);

    // A pull-down shows page 1 alone again, with the pull-up back.
    m_env->server.enqueue(page({9, 8}, 2));
    centre->headerRereshing();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    QCOMPARE(m_env->server.lastReceived().params.value("page_no").toString(), QStringLiteral("1"));
    COMPARE_MODEL_ROWS(list->model(), {"message_id"}, idRows({9, 8}));
    QVERIFY(list->footerAttached());
}

void TestMessages::emptyAndFailedPages()
{
    // No messages: the empty text, no pull-up.
    m_env->server.enqueue(
        FixtureServer::envelopeReply(JsonObject{{"list", JsonValue::Array()}, {"total", 0}, {"pages", 0}}));
    auto *centre = openOnSettingsTab(new MessageCenterController);
    QVERIFY(centre);
    PagedList *list = centre->messages();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    QVERIFY(list->emptyShown());
    QCOMPARE(list->emptyText(), QStringLiteral("暂无消息"));
    QVERIFY(!list->footerAttached());

    // A failure: its text for 2 seconds, the refresher ends, the rows stay.
    m_env->server.enqueue(page({1}, 2));
    centre->headerRereshing();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    QVERIFY(!list->emptyShown());
    // A server error with an HTML body instead of an envelope.
    m_env->server.enqueue(FixtureServer::Reply(500, "<html><b>down</b></html>"));
    centre->footerRereshing();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    // Exactly one toast, because the earlier loads in this test showed none.
    QCOMPARE(ToastService::instance()->history().size(), 1);
    QCOMPARE(ToastService::instance()->history().first().seconds, 2.0);
    COMPARE_MODEL_ROWS(list->model(), {"message_id"}, idRows({1}));
    QVERIFY(list->footerAttached());

    // An answer without its data ends the refresher too, rows unchanged.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue()));
    centre->footerRereshing();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    COMPARE_MODEL_ROWS(list->model(), {"message_id"}, idRows({1}));
}

void TestMessages::messageNoticeLoadsPageOneAgain()
{
    // Two pages are loaded so the model holds rows 1 and 2. A reload that only appended would not
    // give the {5, 1} compared below.
    m_env->server.enqueue(page({1}, 2));
    auto *centre = openOnSettingsTab(new MessageCenterController);
    QVERIFY(centre);
    QVERIFY(waitUntil([centre] { return !centre->messages()->isRefreshing(); }));
    m_env->server.enqueue(page({2}, 2));
    centre->footerRereshing();
    QVERIFY(waitUntil([centre] { return !centre->messages()->isRefreshing(); }));

    // A message notice while the centre is on show: page 1 again, through the notice routing.
    m_env->server.enqueue(page({5, 1}, 2));
    // The third request is the one the notice causes.
    m_env->app()->handlerMessage(QStringLiteral("5"));
    QVERIFY(m_env->server.waitForRequests(3));
    QCOMPARE(m_env->server.lastReceived().params.value("page_no").toString(), QStringLiteral("1"));
    QVERIFY(waitUntil([centre] { return !centre->messages()->isRefreshing(); }));
    COMPARE_MODEL_ROWS(centre->messages()->model(), {"message_id"}, idRows({5, 1}));
    // While the centre is on show, the notice refreshes it in place; no detail screen is pushed on
    // top.
    QCOMPARE(m_env->window()->topScreen(), centre);
}

void TestMessages::tapOpensTheMessage()
{
    // The service's ids go on as it gave them: a number stays a number.
    JsonValue::Array list{messageJson(JsonValue(42)), messageJson(JsonValue("x7"))};
    m_env->server.enqueue(
        FixtureServer::envelopeReply(JsonObject{{"list", list}, {"total", 2}, {"pages", 1}}));
    auto *centre = openOnSettingsTab(new MessageCenterController);
    QVERIFY(centre);
    QVERIFY(waitUntil([centre] { return centre->messages()->model()->count() == 2; }));

    for (int row = 0; row < 2; ++row) {
        // The detail reply is queued before the tap, because the detail asks for its message as
        // soon as it is pushed.
        m_env->server.enqueue(FixtureServer::envelopeReply(messageJson(list.at(row)["message_id"])));
        centre->didSelectRow(row);
        auto *detail = qobject_cast<MessageDetailController *>(m_env->window()->topScreen());
        QVERIFY(detail);
        QVERIFY(detail->hidesBottomBarWhenPushed());
        // One list request plus one detail per row so far: 2 for row 0 and 3 for row 1.
        QVERIFY(m_env->server.waitForRequests(2 + row));
        const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
        QCOMPARE(request.serviceMethod, QStringLiteral("message.get"));
        QCOMPARE(request.params.keys(), (QStringList{"shop_id", "shop_session", "message_id"}));
        // JsonValue is compared directly, so 42 must arrive as a number, not as the text "42".
        QCOMPARE(request.params.value("message_id"), list.at(row)["message_id"]);
        QVERIFY(waitUntil([detail] { return detail->isLoaded(); }));
        detail->backClick();
        QCOMPARE(m_env->window()->topScreen(), centre);
    }
    // Row 2 is past the two rows shown, so the tap pushes nothing.
    centre->didSelectRow(2);
    QCOMPARE(m_env->window()->topScreen(), centre);
}

void TestMessages::detailWithoutIdAsksNothing_data()
{
    QTest::addColumn<QVariantMap>("arguments");
    // The two rows cover no message_id key at all and an empty string for it.
    QTest::newRow("none") << QVariantMap{};
    QTest::newRow("empty text") << QVariantMap{{"message_id", QString()}};
}

void TestMessages::detailWithoutIdAsksNothing()
{
    QFETCH(QVariantMap, arguments);
    auto *detail = qobject_cast<MessageDetailController *>(
        ScreenRegistry::create(QStringLiteral("MessageDetailController"), arguments));
    QVERIFY(detail);
    QVERIFY(openOnSettingsTab(detail));
    QCOMPARE(detail->title(), QStringLiteral("消息详情"));
    QTest::qWait(50);
    // With no id the detail sends no request and shows a 3-second toast instead.
    QCOMPARE(m_env->server.receivedCount(), 0);
    const QList<ToastRecord> toasts = ToastService::instance()->history();
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().text, QStringLiteral("消息ID为空"));
    QCOMPARE(toasts.first().seconds, 3.0);
}

// The detail made by name with a notice's id (a text), as the notice routing makes it.
void TestMessages::detailAnswers_data()
{
    QTest::addColumn<FixtureServer::Reply>("reply");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("reloginAlert");

    // Only the leading lines are compared later, with startsWith, so whatever follows them after
    // loading does not affect the check.
    const QString content = QStringLiteral("第一行\n第二行\n第三行 <img src=\"http://127.0.0.1:1/x\">");
    QTest::newRow("message") << FixtureServer::envelopeReply(JsonObject{{"message_id", "12"},
                                                                        {"title", "系统通知"},
                                                                        {"content", content},
                                                                        {"create_time", "2026-1-2 3:04"}})
                             << true << QString() << 0.0 << false;
    // Data that is an empty array, not an object, counts as a deleted message, with a 2-second
    // toast.
    QTest::newRow("deleted: an array") << FixtureServer::envelopeReply(JsonValue::Array()) << false
                                       << QStringLiteral("此消息详情已被删除或没有消息详情") << 2.0 << false;
    // A failure code with a message shows that message for 3 seconds.
    QTest::newRow("failure") << FixtureServer::envelopeReply(JsonValue(), 30001,
                                                             QStringLiteral("没有这条消息"))
                             << false << QStringLiteral("没有这条消息") << 3.0 << false;
    // For a non-envelope error, the body text itself is expected in the toast.
    QTest::newRow("server error") << FixtureServer::Reply(500, "<h1>x</h1>") << false
                                  << QStringLiteral("<h1>x</h1>") << 3.0 << false;
    // This row alone expects the re-login alert, along with the generic text.
    QTest::newRow("session expired") << FixtureServer::envelopeReply(JsonValue(), 20026) << false
                                     << QStringLiteral("请求返回异常") << 3.0 << true;
}

void TestMessages::detailAnswers()
{
    QFETCH(FixtureServer::Reply, reply);
    QFETCH(bool, loaded);
    QFETCH(QString, toast);
    QFETCH(double, seconds);
    QFETCH(bool, reloginAlert);

    m_env->server.enqueue(reply);
    auto *detail = qobject_cast<MessageDetailController *>(ScreenRegistry::create(
        QStringLiteral("MessageDetailController"), {{QStringLiteral("message_id"), QStringLiteral("12")}}));
    QVERIFY(detail);
    QVERIFY(openOnSettingsTab(detail));
    QVERIFY(m_env->server.waitForRequests(1));
    // The id is given as text and must be sent as text "12", not turned into a number.
    QCOMPARE(m_env->server.lastReceived().params.value("message_id"), JsonValue(QStringLiteral("12")));
    QCOMPARE(m_env->server.lastReceived().params.value("shop_id").toString(), QStringLiteral("7"));
    // Waits for whichever outcome comes first. The extra 20 ms lets a late load or a second toast
    // show up before the counts are compared.
    QVERIFY(waitUntil([&] { return detail->isLoaded() || !ToastService::instance()->history().isEmpty(); }));
    QTest::qWait(20);
    QCOMPARE(detail->isLoaded(), loaded);
    if (loaded) {
        QCOMPARE(detail->messageTitle(), QStringLiteral("系统通知"));
        QCOMPARE(detail->createTime(), QStringLiteral("2026-1-2 3:04"));
        QVERIFY(detail->content().startsWith(QStringLiteral("第一行\n第二行\n第三行")));
        QVERIFY(ToastService::instance()->history().isEmpty());
    } else {
        QCOMPARE(ToastService::instance()->history().size(), 1);
        // contains rather than equality, so the toast may carry more than the expected text.
        QVERIFY(ToastService::instance()->history().first().text.contains(toast));
        QCOMPARE(ToastService::instance()->history().first().seconds, seconds);
    }
    // The alert is checked in every row, so rows other than the session one must leave it hidden.
    QCOMPARE(AlertViewUtil::sharedManager()->alertView()->isVisible(), reloginAlert);
}

void TestMessages::messagesPageToTheEndInTheSandbox()
{
    SandboxServer sandbox(testOptions());
    // Starting on port 0 takes any free port; a result of 0 means the start failed.
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    m_env->useEndpoint(sandbox.endpoint());
    QVERIFY(signInAs(SandboxService::DemoPhone, testOptions().demoPassword));

    auto *centre = openOnSettingsTab(new MessageCenterController);
    QVERIFY(centre);
    PagedList *list = centre->messages();
    QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
    // The first page fills the page size of 20.
    QCOMPARE(list->model()->count(), 20);
    int pulls = 0;
    // The cap of 10 ends the loop even if the pull-up never detaches.
    while (list->footerAttached() && pulls < 10) {
        centre->footerRereshing();
        QVERIFY(waitUntil([list] { return !list->isRefreshing(); }));
        ++pulls;
    }
    // The demo shop's 44 messages (one more is deleted) on three pages, newest first, each once.
    QCOMPARE(pulls, 2);
    const QList<MessageInfo> messages = list->model()->records<MessageInfo>();
    QCOMPARE(messages.size(), 44);
    QSet<QString> ids;
    // The set of ids must reach 44, so no message appears on two pages. Times are compared as
    // text, which keeps newest-first order only while every time has the same fixed-width form.
    for (int i = 0; i < messages.size(); ++i) {
        ids.insert(messages.at(i).message_id.text());
        if (i > 0)
            QVERIFY(messages.at(i - 1).create_time.text() >= messages.at(i).create_time.text());
    }
    QCOMPARE(ids.size(), 44);
    QVERIFY(ToastService::instance()->history().isEmpty());

    // The first one opens; a message that is not there says it is gone.
    centre->didSelectRow(0);
    auto *detail = qobject_cast<MessageDetailController *>(m_env->window()->topScreen());
    QVERIFY(detail);
    QVERIFY(waitUntil([detail] { return detail->isLoaded(); }));
    QCOMPARE(detail->messageTitle(), messages.first().title.text());
    QCOMPARE(detail->content(), messages.first().content.text());
    QCOMPARE(detail->createTime(), messages.first().create_time.text());
    detail->backClick();
    // The missing message is pushed straight onto the window, without the settings-tab helper.
    auto *missing = new MessageDetailController;
    missing->setMessageId(JsonValue(QStringLiteral("999999")));
    QVERIFY(m_env->window()->push(missing));
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    // texts() must hold this one entry, so opening the first message showed no toast.
    QCOMPARE(ToastService::instance()->texts(),
             QStringList{QStringLiteral("此消息详情已被删除或没有消息详情")});
}

// Builds the test runner's main for this class.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
