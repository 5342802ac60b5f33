// Platform binding and the platform picker: against the sandbox service, binding changes the shop's
// bound set exactly; against a loopback fixture server, the answers the sandbox never gives (no
// platforms, platforms without their id, a bound list that fails or comes late, a refused bind).

#include "apptestenv.h"
#include "bindplatformcontroller.h"
#include "buttons.h"
#include "clickbackdelegate.h"
#include "fixtureserver.h"
#include "jsontestutil.h"
#include "modelrows.h"
#include "navigationstack.h"
#include "recordlistmodel.h"
#include "sandboxserver.h"
#include "sandboxservice.h"
#include "sandboxtesting.h"
#include "screenwindow.h"
#include "selectplatformcontroller.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "toastservice.h"
#include "userdefaults.h"

#include <QtTest>

namespace {

JsonValue platformJson(const char *id, const char *name)
{
    return JsonValue(JsonObject{{"platform_id", id}, {"platform_name", name}, {"is_enabled", "1"}});
}

FixtureServer::Reply platformList(std::initializer_list<std::pair<const char *, const char *>> platforms)
{
    JsonValue::Array list;
    for (const auto &[id, name] : platforms)
        list.append(platformJson(id, name));
    return FixtureServer::envelopeReply(JsonObject{{"list", list}});
}

QStringList texts(const QList<JsonValue> &values)
{
    QStringList list;
    for (const JsonValue &v : values)
        list.append(v.text());
    return list;
}

// The picker's delegate, as the order search is one.
class ChoiceRecorder : public QObject, public ClickBackDelegate
{
    Q_OBJECT
public:
    void callBack(const QVariant &platform) override
    {
        calls.append(platform.isValid() ? qvariant_cast<PlatformInfo>(platform).platform_id.text()
                                        : QStringLiteral("nil"));
    }
    QStringList calls;
};

} // namespace

class TestPlatforms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bindingChangesTheBoundSetInTheSandbox();
    void bindWaitsForTheBoundList();
    void failuresKeepTheScreen();
    void noPlatformsNoButton();
    void platformsWithoutIdAreNotShown();
    void pickerReportsEachChoice_data();
    void pickerReportsEachChoice();

private:
    template <class Screen> Screen *openOnSettingsTab(const QString &name, const QVariantMap &args = {});

    std::unique_ptr<ServerTestEnv> m_env;
};

void TestPlatforms::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
    useQuietTabRoots(true);
}

void TestPlatforms::init()
{
    m_env = std::make_unique<ServerTestEnv>();
    QVERIFY(m_env->server.isListening());
    ServerTestEnv::storeShopIds();
}

void TestPlatforms::cleanup()
{
    m_env.reset();
}

template <class Screen> Screen *TestPlatforms::openOnSettingsTab(const QString &name, const QVariantMap &args)
{
    Navigator *nav = m_env->window();
    if (!nav->home())
        m_env->app()->showHomePage();
    nav->selectTab(2);
    auto *screen = qobject_cast<Screen *>(ScreenRegistry::create(name, args));
    if (!screen)
        return nullptr;
    screen->setHidesBottomBarWhenPushed(true);
    return nav->push(screen) ? screen : nullptr;
}

void TestPlatforms::bindingChangesTheBoundSetInTheSandbox()
{
    SandboxServer sandbox(testOptions());
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    m_env->useEndpoint(sandbox.endpoint());
    QVERIFY(signInAs(SandboxService::DemoPhone, testOptions().demoPassword));

    auto *bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(bind);
    QCOMPARE(bind->title(), QStringLiteral("绑定平台"));
    QVERIFY(waitUntil([bind] { return bind->boundApplied(); }));
    // Every platform a shop can bind, the demo shop's two checked.
    COMPARE_MODEL_ROWS(bind->platforms(), (QList<QByteArray>{"platform_id", "platform_name", "is_enabled"}),
                       (QList<QVariantList>{{"1", "美味外卖", "1"},
                                            {"2", "快点送", "1"},
                                            {"3", "饭团外卖", "2"},
                                            {"4", "口福到家", "2"},
                                            {"0", "其他平台", "2"}}));
    QCOMPARE(texts(bind->platformIdArray()), (QStringList{"1", "2"}));
    QVERIFY(bind->bindBtn());
    QCOMPARE(bind->bindBtn()->frame().y(), 5 * 42 + 30 + 30); // the action button's large-phone offset
    QVERIFY(bind->bindBtn()->isEnabled());

    // Unchecking 1 and checking 4 then 3; a row tapped twice is back where it was.
    bind->checkBtnClick(0);
    bind->checkBtnClick(3);
    bind->checkBtnClick(2);
    bind->checkBtnClick(4);
    bind->checkBtnClick(4);
    QCOMPARE(texts(bind->platformIdArray()), (QStringList{"2", "4", "3"}));
    bind->click(1);
    QVERIFY(!bind->bindBtn()->isEnabled());
    bind->click(1); // a second tap while the bind runs sends nothing
    NavigationStack *stack = m_env->window()->home()->tab(2);
    QVERIFY(waitUntil([stack] { return stack->screens().size() == 1; }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("绑定成功")});
    QCOMPARE(ToastService::instance()->history().constLast().seconds, 1.0);

    // The service holds exactly the checked set, in that order.
    RecordingDelegate delegate;
    makeOperation<PlatformOPeration>(&delegate,
                                     RequestParams::platformGetList(RequestParams::IdSource::Stored))
        ->executeOp();
    QVERIFY(delegate.waitForCalls(1));
    QStringList bound;
    for (const PlatformInfo &p : qvariant_cast<QList<PlatformInfo>>(delegate.last().result))
        bound.append(p.platform_id.text());
    QCOMPARE(bound, (QStringList{"2", "4", "3"}));

    // Unbinding everything sends an empty list, which the service takes.
    bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(waitUntil([bind] { return bind->boundApplied(); }));
    for (int row : {1, 2, 3})
        bind->checkBtnClick(row);
    QVERIFY(bind->platformIdArray().isEmpty());
    bind->click(1);
    QVERIFY(waitUntil([stack] { return stack->screens().size() == 1; }));
    RecordingDelegate after;
    makeOperation<PlatformOPeration>(&after, RequestParams::platformGetList(RequestParams::IdSource::Stored))
        ->executeOp();
    QVERIFY(after.waitForCalls(1));
    QVERIFY(qvariant_cast<QList<PlatformInfo>>(after.last().result).isEmpty());
}

void TestPlatforms::bindWaitsForTheBoundList()
{
    FixtureServer &server = m_env->server;
    server.enqueue(platformList({{"1", "甲"}, {"2", "乙"}, {"3", "丙"}}));
    server.enqueue(platformList({{"2", "乙"}, {"2", "乙"}, {"9", "旧平台"}}).held());
    auto *bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(bind);
    QVERIFY(waitUntil([&server] { return server.heldCount() == 1; }));
    // The platforms are there, all unchecked; "确定" is there but takes no taps yet.
    QCOMPARE(bind->platforms()->count(), 3);
    QVERIFY(bind->bindBtn());
    QVERIFY(!bind->bindBtn()->isEnabled());
    QCOMPARE(bind->tableHeight(), 3 * 42.0);
    const FixtureServer::ReceivedRequest all = server.received().at(0);
    QCOMPARE(all.serviceMethod, QStringLiteral("platform.get_list"));
    QVERIFY(all.params.isEmpty());
    QCOMPARE(server.received().at(1).params.keys(), (QStringList{"shop_id", "shop_session"}));

    // A platform checked meanwhile stays checked once the bound list is applied; each id once, and
    // a bound platform the list does not show is kept.
    bind->checkBtnClick(0);
    bind->click(1);
    QCOMPARE(server.receivedCount(), 2);
    server.releaseHeld();
    QVERIFY(waitUntil([bind] { return bind->boundApplied(); }));
    QVERIFY(bind->bindBtn()->isEnabled());
    QCOMPARE(texts(bind->platformIdArray()), (QStringList{"1", "2", "9"}));
    COMPARE_MODEL_ROWS(bind->platforms(), (QList<QByteArray>{"platform_id", "is_enabled"}),
                       (QList<QVariantList>{{"1", "1"}, {"2", "1"}, {"3", "2"}}));

    server.enqueue(FixtureServer::envelopeReply(JsonValue()));
    bind->click(1);
    QVERIFY(server.waitForRequests(3));
    const FixtureServer::ReceivedRequest sent = server.lastReceived();
    QCOMPARE(sent.serviceMethod, QStringLiteral("platform.bind"));
    QCOMPARE(sent.params.value("platform_ids"), JsonValue(JsonValue::Array{"1", "2", "9"}));
}

void TestPlatforms::failuresKeepTheScreen()
{
    FixtureServer &server = m_env->server;
    // The bound list fails: its message shows and "确定" stays without taps.
    server.enqueue(platformList({{"1", "甲"}, {"2", "乙"}}));
    server.enqueue(FixtureServer::envelopeReply(JsonValue(), 40001, QStringLiteral("查询失败")));
    auto *bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(bind);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("查询失败")});
    QVERIFY(!bind->boundApplied());
    QVERIFY(!bind->bindBtn()->isEnabled());
    bind->click(1);
    QTest::qWait(100);
    QCOMPARE(server.receivedCount(), 2);

    // A refused bind: the message, the screen and the checks stay, "确定" takes taps again.
    ToastService::instance()->clearHistory();
    server.enqueue(platformList({{"1", "甲"}, {"2", "乙"}}));
    server.enqueue(platformList({{"1", "甲"}}));
    server.enqueue(FixtureServer::envelopeReply(JsonValue(), 40002, QStringLiteral("绑定失败了")));
    bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(waitUntil([bind] { return bind->boundApplied(); }));
    bind->checkBtnClick(1);
    bind->click(1);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("绑定失败了")});
    QCOMPARE(m_env->window()->topScreen(), bind);
    QVERIFY(bind->bindBtn()->isEnabled());
    QCOMPARE(texts(bind->platformIdArray()), (QStringList{"1", "2"}));

    // Back leaves without a request.
    const qsizetype sentBefore = server.receivedCount();
    bind->click(0);
    QVERIFY(m_env->window()->topScreen() != bind);
    QTest::qWait(100);
    QCOMPARE(server.receivedCount(), sentBefore);
}

void TestPlatforms::noPlatformsNoButton()
{
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonObject{{"list", JsonValue::Array{}}}));
    auto *bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(bind);
    QVERIFY(waitUntil([bind] { return bind->emptyShown(); }));
    QVERIFY(!bind->bindBtn());
    QTest::qWait(100);
    QCOMPARE(m_env->server.receivedCount(), 1); // no bound list asked for

    m_env->server.enqueue(FixtureServer::envelopeReply(JsonObject{{"list", JsonValue::Array{}}}));
    auto *picker = openOnSettingsTab<SelectPlatformController>(QStringLiteral("SelectPlatformController"));
    QVERIFY(picker);
    QCOMPARE(picker->title(), QStringLiteral("选择平台"));
    QVERIFY(waitUntil([picker] { return picker->emptyShown(); }));
    QCOMPARE(picker->platforms()->count(), 0);
}

// Rows without a platform id, in either list, are not shown, checked or bound: the real view shows
// the platforms with their ids only, and a tap on a row and on "确定" binds those ids alone.
void TestPlatforms::platformsWithoutIdAreNotShown()
{
    FixtureServer &server = m_env->server;
    const JsonValue all = parse(R"({"list":[{"platform_id":"1","platform_name":"甲"},{"platform_name":"无号"},
                                           {"platform_id":null,"platform_name":"空号"},
                                           {"platform_id":{},"platform_name":"对象号"},
                                           {"platform_id":"2","platform_name":"乙"}]})");
    const JsonValue bound = parse(R"({"list":[{"platform_id":{}},{"platform_id":""},{"platform_id":"2"}]})");
    server.enqueue(FixtureServer::envelopeReply(all));
    server.enqueue(FixtureServer::envelopeReply(bound));
    auto *bind = openOnSettingsTab<BindPlatformController>(QStringLiteral("BindPlatformController"));
    QVERIFY(bind);
    QVERIFY(waitUntil([bind] { return bind->boundApplied(); }));

    ScreenWindow shown(bind);
    QVERIFY2(shown.isReady(), qPrintable(shown.errorString()));
    // The rows on show: each one's text and check mark.
    const auto rowsOnShow = [&shown] {
        QStringList rows;
        for (QQuickItem *mark : shown.items(QStringLiteral("checkMark"))) {
            QQuickItem *row = mark->parentItem();
            rows.append(row->property("text").toString() +
                        (row->property("checked").toBool() ? QStringLiteral(" ✓") : QString()));
        }
        return rows;
    };
    QCOMPARE(rowsOnShow(), (QStringList{"甲", "乙 ✓"}));
    QCOMPARE(texts(bind->platformIdArray()), QStringList{"2"});

    shown.tap(shown.items(QStringLiteral("checkMark")).first()->parentItem());
    QVERIFY(waitUntil([&] { return rowsOnShow() == QStringList{"甲 ✓", "乙 ✓"}; }));
    // Looked at before the bind: its success closes the screen under the view this test keeps.
    QVERIFY2(shown.warnings.isEmpty(), qPrintable(shown.warnings.join(QLatin1Char('\n'))));
    server.enqueue(FixtureServer::envelopeReply(JsonValue()));
    QTest::mouseClick(shown.window(), Qt::LeftButton, {}, bind->bindBtn()->frame().center().toPoint());
    QVERIFY(server.waitForRequests(3));
    const FixtureServer::ReceivedRequest sent = server.lastReceived();
    QCOMPARE(sent.serviceMethod, QStringLiteral("platform.bind"));
    QCOMPARE(sent.params.value("platform_ids"), JsonValue(JsonValue::Array{"2", "1"}));
}

void TestPlatforms::pickerReportsEachChoice_data()
{
    QTest::addColumn<QString>("opened");       // the opener's platform_id ("" for none)
    QTest::addColumn<int>("markedFirst");      // the row marked on entry
    QTest::addColumn<QList<int>>("taps");      // rows tapped in order
    QTest::addColumn<QStringList>("reported"); // what the opener heard
    QTest::addColumn<int>("markedLast");       // the row marked at the end

    QTest::newRow("nothing chosen, a row twice")
        << "" << -1 << QList<int>{1, 1} << QStringList{"2", "nil"} << -1;
    QTest::newRow("P chosen, another row") << "3" << 2 << QList<int>{0} << QStringList{"1"} << 0;
    QTest::newRow("P chosen, P taken back") << "3" << 2 << QList<int>{2} << QStringList{"nil"} << -1;
    QTest::newRow("chosen from elsewhere, then two rows")
        << "7" << -1 << QList<int>{0, 2} << QStringList{"1", "3"} << 2;
}

void TestPlatforms::pickerReportsEachChoice()
{
    QFETCH(QString, opened);
    QFETCH(int, markedFirst);
    QFETCH(QList<int>, taps);
    QFETCH(QStringList, reported);
    QFETCH(int, markedLast);

    m_env->server.enqueue(platformList({{"1", "甲"}, {"2", "乙"}, {"3", "丙"}}));
    ChoiceRecorder opener;
    PlatformInfo current;
    if (!opened.isEmpty())
        current = PlatformInfo::infoFromDict(platformJson(qPrintable(opened), "P"));
    auto *picker = openOnSettingsTab<SelectPlatformController>(
        QStringLiteral("SelectPlatformController"),
        {{QStringLiteral("clickDelegate"), QVariant::fromValue<QObject *>(&opener)},
         {QStringLiteral("currentInfo"), QVariant::fromValue(current)}});
    QVERIFY(picker);
    QVERIFY(waitUntil([picker] { return picker->platforms()->count() == 3; }));
    QVERIFY(m_env->server.received().at(0).params.isEmpty());
    QCOMPARE(picker->checkedRow(), markedFirst);
    for (int row : taps)
        picker->checkBtnClick(row);
    QCOMPARE(opener.calls, reported);
    QCOMPARE(picker->checkedRow(), markedLast);
    // The picker stays; back reports nothing.
    QCOMPARE(m_env->window()->topScreen(), picker);
    picker->click(0);
    QVERIFY(m_env->window()->topScreen() != picker);
    QCOMPARE(opener.calls, reported);
}

QTEST_MAIN(TestPlatforms)
#include "tst_platforms.moc"
