// The list pattern every list screen uses: the record-list model (roles, in-place updates, model
// tester), the paged-list helper's states, and the latest request's answer alone applied, against a
// loopback fixture server.

#include "apptestenv.h"
#include "config.h"
#include "fixtureserver.h"
#include "jsontestutil.h"
#include "modelrows.h"
#include "operations.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "requestparams.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

OrderList order(const char *id, const char *state, const char *name)
{
    return OrderList::infoFromDict(
        JsonValue(JsonObject{{"order_id", id}, {"order_status", state}, {"receive_name", name}}));
}

MessageInfo message(qint64 id)
{
    return MessageInfo::infoFromDict(JsonValue(JsonObject{{"message_id", id}, {"title", "通知"}}));
}

// A message page of the service: ids, total, pages.
QByteArray messagePage(std::initializer_list<qint64> ids, int pages)
{
    JsonValue::Array list;
    for (qint64 id : ids)
        list.append(JsonValue(JsonObject{{"message_id", id}, {"title", "通知"}}));
    return FixtureServer::envelope(
        JsonObject{{"list", list}, {"total", qint64(ids.size())}, {"pages", pages}});
}

// A screen with one paged list of messages, as the list screens are built.
class MessageListScreen : public KmrBaseController
{
    Q_OBJECT
public:
    // KeepsRows decides what an empty first page does after rows are on show: the states table
    // expects those rows to stay and no empty text to appear.
    MessageListScreen()
        : list(new PagedList(RecordListModel::of<MessageInfo>(), QStringLiteral("暂无消息"),
                             PagedList::EmptyFirstPage::KeepsRows, this))
    {
        // Every pull that the list acts on reaches this slot as loadPage(page). The list does the
        // page bookkeeping, and the screen makes and runs the request.
        connect(list, &PagedList::loadPage, this, &MessageListScreen::load);
    }

    // setLatest must come before executeOp so that the list knows which operation's answer to
    // accept. An answer from an operation that a later load replaced then changes nothing.
    // setOperation records op as the screen's current operation, which the tests read back through
    // operation().
    void load(int page)
    {
        auto op = makeOperation<MessageOperation>(this, RequestParams::messageGetList(page));
        list->setLatest(op);
        setOperation(op);
        setHUD(true);
        op->executeOp();
    }
    // applyPage returns false for an answer that is not from the latest operation, so the HUD is
    // lowered only by the latest answer. A late, older page leaves the running load's indicator
    // up.
    void opSuccess(const QVariant &records, qint64 total, qint64 pages) override
    {
        Q_UNUSED(total)
        if (list->applyPage(records, pages))
            setHUD(false);
    }
    // The base class deals with the message first. olderFailureLeavesTheLatestRequestRunning
    // expects an older request's failure to raise no toast and keep both the HUD and the pull-down
    // indicator for the newer request.
    void opFail(const std::optional<QString> &message) override
    {
        KmrBaseController::opFail(message);
        list->applyFailure();
    }

    // Public so that the tests can drive pullDown and pullUp and read the paging state directly.
    PagedList *list;
};

} // namespace

class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelRowsAreRecords();
    void modelTakesOnlyItsRecordClass();
    void pagedListStates_data();
    void pagedListStates();
    void olderPageAnswersChangeNothing();
    void olderFailureLeavesTheLatestRequestRunning();
    void oddPageCountsPageOn_data();
    void oddPageCountsPageOn();

private:
    // Made again in each init and dropped in each cleanup, so that no app state or queued reply
    // carries over from one test to the next.
    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<FixtureServer> m_server;
    // The Config as it was before init pointed its endpoint at the fixture server; cleanup puts it
    // back.
    Config m_savedConfig;
};

// Only the endpoint of the current Config is changed, so every request goes to this test's
// loopback server. The app is marked as having a network before any request is made.
void TestLists::init()
{
    m_env = std::make_unique<AppTestEnv>();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->isListening());
    m_savedConfig = Config::current();
    Config config = m_savedConfig;
    config.endpoint = m_server->url();
    Config::setCurrent(config);
    m_env->app()->setHasNet(true);
}

void TestLists::cleanup()
{
    m_env.reset();
    m_server.reset();
    Config::setCurrent(m_savedConfig);
}

void TestLists::modelRowsAreRecords()
{
    RecordListModel *model = RecordListModel::of<OrderList>(this);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A computed role gets its value from the lambda, called with the record and its row index.
    // Here it gives the row number, so its value changes when rows move.
    model->addRole("row", [](const QVariant &, int row) { return row; });
    const QList<QByteArray> roles = {"order_id", "order_status", "receive_name", "is_retry", "row"};

    // The roles are the record's field names, plus the added one.
    const QList<QByteArray> names = model->roleNames().values();
    // courier_name is never set by order(), yet it must be a role: every field of the record
    // becomes a role, not only those present in the dictionary.
    for (const char *field : {"order_id", "order_status", "receive_name", "is_retry", "courier_name", "row"})
        QVERIFY2(names.contains(field), field);

    model->setRecords(QList<OrderList>{order("1", "10", "张三"), order("2", "20", "李四")});
    // Values follow the order of roles: is_retry is 0 because the dictionary has no such key, and
    // row is the index.
    COMPARE_MODEL_ROWS(model, roles,
                       (QList<QVariantList>{{"1", "10", "张三", 0, 0}, {"2", "20", "李四", 0, 1}}));
    model->append(QList<OrderList>{order("3", "30", "王五")});
    QCOMPARE(model->count(), 3);

    // A row updated in place reports only the roles whose value changed.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    OrderList second = model->at<OrderList>(1);
    second.is_retry = 2;
    QVERIFY(model->replace(1, second));
    QCOMPARE(changed.size(), 1);
    // The dataChanged arguments are topLeft, bottomRight and roles. Index 2 must hold only
    // is_retry's role id, because no other field of the replaced record differs.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{model->roleNames().key("is_retry")});
    QCOMPARE(model->at<OrderList>(1).is_retry, 2);
    QCOMPARE(model->indexOf("order_id", QStringLiteral("3")), 2);
    // With three rows, index 3 is out of range, so replace refuses it and returns false.
    QVERIFY(!model->replace(3, second));

    // Removing renumbers the computed role.
    QVERIFY(model->removeAt(0));
    // The record that was at row 1 is now at row 0, its computed row role reads 0, and the
    // is_retry value of 2 set above has gone with it.
    COMPARE_MODEL_ROWS(model, roles,
                       (QList<QVariantList>{{"2", "20", "李四", 2, 0}, {"3", "30", "王五", 0, 1}}));
    QCOMPARE(model->get(1).value(QStringLiteral("receive_name")).toString(), QStringLiteral("王五"));
    // Out-of-range reads do not fail: get gives an empty map and at<OrderList> gives a record
    // whose order_id text is empty.
    QVERIFY(model->get(5).isEmpty());
    QCOMPARE(model->at<OrderList>(9).order_id.text(), QString());
    model->clear();
    COMPARE_MODEL_ROWS(model, roles, QList<QVariantList>{});
}

void TestLists::modelTakesOnlyItsRecordClass()
{
    RecordListModel *model = RecordListModel::of<MessageInfo>(this);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a MessageInfo"));
    // The OrderList row is dropped with a warning that contains "is not a MessageInfo", and only
    // message 7 is kept. ignoreMessage keeps the expected warning from failing the test.
    model->setRows({QVariant::fromValue(order("1", "10", "x")), QVariant::fromValue(message(7))});
    COMPARE_MODEL_ROWS(model, {"message_id"}, QList<QVariantList>{{7}});
}

// Steps: "down" / "up" (the user's pulls), "page:<ids>:<pages>" (an answer, ids comma-separated or
// empty), "fail". The loads the list asked for, and its state at the end.
void TestLists::pagedListStates_data()
{
    QTest::addColumn<QStringList>("steps");
    // The pages for which the list emitted loadPage, in order. A pull the list ignores adds
    // nothing here.
    QTest::addColumn<QList<int>>("loads");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("pageNo");
    QTest::addColumn<int>("loadedPage");
    QTest::addColumn<bool>("footerAttached");
    QTest::addColumn<bool>("emptyShown");
    QTest::addColumn<bool>("refreshing");

    auto row = [](const char *name, QStringList steps, QList<int> loads, QList<int> rows, int pageNo,
                  int loaded, bool footer, bool empty, bool refreshing) {
        QTest::newRow(name) << steps << loads << rows << pageNo << loaded << footer << empty << refreshing;
    };
    row("pull down loads page 1", {"down"}, {1}, {}, 1, 0, false, false, true);
    row("one page: no pull-up", {"down", "page:1,2:1"}, {1}, {1, 2}, 1, 1, false, false, false);
    row("pull-up on a single page does nothing", {"down", "page:1,2:1", "up"}, {1}, {1, 2}, 1, 1, false,
        false, false);
    // Trace: down asks for page 1, and page:1,2:2 puts in rows 1 and 2 with 2 pages in all. Up
    // asks for page 2, and page:3:2 appends 3. loadedPage 2 now equals the page count, so the
    // pull-up footer comes off.
    row("two pages: pull-up appends, then ends", {"down", "page:1,2:2", "up", "page:3:2"}, {1, 2}, {1, 2, 3},
        2, 2, false, false, false);
    // The pull-up comes while page 1 is still loading, so no second load is asked for.
    row("pull-up waits for the running load", {"down", "up"}, {1}, {}, 1, 0, false, false, true);
    row("pull-down replaces the rows", {"down", "page:1,2:2", "up", "page:3:3", "down", "page:9:1"},
        {1, 2, 1}, {9}, 1, 1, false, false, false);
    // After page 2 of 2 the footer was off. Reloading page 1 of 2 leaves more to page, so the
    // footer goes back on.
    row("pull-down attaches the pull-up again", {"down", "page:1:2", "up", "page:2:2", "down", "page:1:2"},
        {1, 2, 1}, {1}, 1, 1, true, false, false);
    row("empty first page shows the empty text", {"down", "page::0"}, {1}, {}, 1, 0, false, true, false);
    row("empty first page keeps rows, no empty text", {"down", "page:1:1", "down", "page::0"}, {1, 1}, {1}, 1,
        1, false, false, false);
    // The service claims 3 pages, but an empty page 2 ends the list anyway. pageNo is 2, yet
    // loadedPage stays 1 because nothing was added.
    row("empty later page ends the list", {"down", "page:1:3", "up", "page::3"}, {1, 2}, {1}, 2, 1, false,
        false, false);
    // The failure leaves pageNo at 2 without loading it, so the next pull-up asks for page 2
    // again. refreshing is true because that third load is still running.
    row("failed pull-up asks the same page again", {"down", "page:1:3", "up", "fail", "up"}, {1, 2, 2}, {1},
        2, 1, true, false, true);
    row("failure ends the pull-down, rows stay", {"down", "page:1:1", "down", "fail"}, {1, 1}, {1}, 1, 1,
        false, false, false);
    // An unknown page count (negative): page on until an empty page, as for a huge count.
    row("unknown count: pull-up until an empty page",
        {"down", "page:1,2:-1", "up", "page:3:-1", "up", "page::-1", "up"}, {1, 2, 3}, {1, 2, 3}, 3, 2, false,
        false, false);
    row("unknown count on an empty first page shows the empty text", {"down", "page::-1"}, {1}, {}, 1, 0, false,
        true, false);
    // 2147483647 is the largest int, and it is handled like an unknown count: the empty page 2
    // ends the list.
    row("huge count: pull-up until an empty page", {"down", "page:1:2147483647", "up", "page::2147483647"},
        {1, 2}, {1}, 2, 1, false, false, false);
}

void TestLists::pagedListStates()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, loads);
    QFETCH(QList<int>, rows);
    QFETCH(int, pageNo);
    QFETCH(int, loadedPage);
    QFETCH(bool, footerAttached);
    QFETCH(bool, emptyShown);
    QFETCH(bool, refreshing);

    PagedList list(RecordListModel::of<MessageInfo>(), QStringLiteral("暂无消息"),
                   PagedList::EmptyFirstPage::KeepsRows);
    QList<int> asked;
    // The signal is only recorded. No request is made, and each answer is fed in directly by the
    // steps below.
    connect(&list, &PagedList::loadPage, this, [&asked](int page) { asked.append(page); });
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("down")) {
            list.pullDown();
        } else if (step == QLatin1String("up")) {
            list.pullUp();
        } else if (step == QLatin1String("fail")) {
            // No operation is set as latest here, so every failure and page is expected to be
            // accepted.
            QVERIFY(list.applyFailure());
        } else {
            // "page:1,2:2" splits into "page", "1,2" and "2". With "page::0" the middle part is
            // empty, SkipEmptyParts gives no ids, and the empty page reaches applyPage as a null
            // QVariant.
            const QStringList parts = step.split(QLatin1Char(':'));
            QList<MessageInfo> page;
            for (const QString &id : parts.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                page.append(message(id.toLongLong()));
            QVERIFY(
                list.applyPage(page.isEmpty() ? QVariant() : QVariant::fromValue(page), parts.at(2).toInt()));
        }
    }
    QCOMPARE(asked, loads);
    QList<QVariantList> expected;
    for (int id : std::as_const(rows))
        expected.append(QVariantList{id});
    COMPARE_MODEL_ROWS(list.model(), {"message_id"}, expected);
    QCOMPARE(list.pageNo(), pageNo);
    QCOMPARE(list.loadedPage(), loadedPage);
    QCOMPARE(list.footerAttached(), footerAttached);
    QCOMPARE(list.emptyShown(), emptyShown);
    QCOMPARE(list.isRefreshing(), refreshing);
}

void TestLists::olderPageAnswersChangeNothing()
{
    MessageListScreen screen;
    QAbstractItemModelTester tester(screen.list->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    screen.loadViewIfNeeded();

    // Page 1, two pages in all.
    m_server->enqueue(FixtureServer::Reply(200, messagePage({1, 2}, 2)));
    screen.list->pullDown();
    QVERIFY(waitUntil([&] { return !screen.list->isRefreshing(); }));

    // A pull-up for page 2 is slow; a pull-down meanwhile loads page 1 again, answered at once.
    m_server->enqueue(FixtureServer::Reply(200, messagePage({3, 4}, 2)).held());
    screen.list->pullUp();
    // The pull-up request must reach the server before the pull-down makes a newer operation the
    // latest. A pull-down is allowed while a pull-up is running.
    QVERIFY(m_server->waitForRequests(2));
    m_server->enqueue(FixtureServer::Reply(200, messagePage({5, 6}, 2)));
    screen.list->pullDown();
    QVERIFY(waitUntil([&] { return !screen.list->isRefreshing(); }));
    COMPARE_MODEL_ROWS(screen.list->model(), {"message_id"}, (QList<QVariantList>{{5}, {6}}));
    QVERIFY(!screen.HUD());

    // The older page 2 arrives last: nothing changes.
    const std::weak_ptr<QvOperation> latest = screen.operation();
    m_server->releaseHeld();
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 0; }));
    // The server has sent the held reply; this wait gives the client time to process it before the
    // state is checked.
    QTest::qWait(100);
    COMPARE_MODEL_ROWS(screen.list->model(), {"message_id"}, (QList<QVariantList>{{5}, {6}}));
    QCOMPARE(screen.list->loadedPage(), 1);
    // Page 1 of 2 is loaded, so the pull-up footer stays on even though page 2's answer came.
    QVERIFY(screen.list->footerAttached());
    QVERIFY(!screen.list->isRefreshing());
    QCOMPARE(screen.operation(), latest.lock());
}

void TestLists::olderFailureLeavesTheLatestRequestRunning()
{
    MessageListScreen screen;
    screen.loadViewIfNeeded();
    m_server->enqueue(
        FixtureServer::Reply(200, FixtureServer::envelope(JsonValue(), 30001, "旧的失败")).held());
    screen.list->pullDown();
    QVERIFY(m_server->waitForRequests(1));
    m_server->enqueue(FixtureServer::Reply(200, messagePage({1}, 1)).held());
    screen.list->pullDown();
    QVERIFY(m_server->waitForRequests(2));

    // The first request's failure: no toast, the indicator and the refresher stay for the second.
    m_server->releaseHeld(0);
    QTest::qWait(100);
    // Waits until exactly one reply is still held, so the released failure has been sent.
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));
    QTest::qWait(100);
    QVERIFY(ToastService::instance()->texts().isEmpty());
    QVERIFY(screen.HUD());
    // The pull-down indicator belongs to the second request, which is still waiting for its
    // answer.
    QVERIFY(screen.list->headerRefreshing());

    m_server->releaseHeld();
    QVERIFY(waitUntil([&] { return !screen.list->isRefreshing(); }));
    QVERIFY(!screen.HUD());
    COMPARE_MODEL_ROWS(screen.list->model(), {"message_id"}, QList<QVariantList>{{1}});
}

// A "pages" that is not a non-negative number says nothing of how many pages there are: the list
// pages on until an empty page instead of stopping after page 1.
void TestLists::oddPageCountsPageOn_data()
{
    // The text is parsed as JSON by parse(), so "-1" is a number and R"("-3")" is a string.
    QTest::addColumn<QString>("pages"); // the member's JSON text; empty: no member
    QTest::newRow("negative") << "-1";
    QTest::newRow("negative text") << R"("-3")";
    QTest::newRow("not a number") << R"("abc")";
    QTest::newRow("null") << "null";
    QTest::newRow("absent") << "";
    QTest::newRow("an object") << "{}";
    QTest::newRow("huge") << "1e30";
}

void TestLists::oddPageCountsPageOn()
{
    QFETCH(QString, pages);
    const auto page = [&pages](std::initializer_list<qint64> ids) {
        JsonValue::Array list;
        for (qint64 id : ids)
            list.append(JsonValue(JsonObject{{"message_id", id}, {"title", "通知"}}));
        // total is not a number either, so the paging checked here does not depend on it.
        JsonObject data{{"list", list}, {"total", "?"}};
        if (!pages.isEmpty())
            data.insert(QStringLiteral("pages"), parse(pages));
        return FixtureServer::Reply(200, FixtureServer::envelope(JsonValue(data)));
    };
    MessageListScreen screen;
    screen.loadViewIfNeeded();
    m_server->enqueue(page({1, 2}));
    screen.list->pullDown();
    QVERIFY(waitUntil([&] { return !screen.list->isRefreshing(); }));
    // Even though the page count is unreadable, the footer stays on after page 1, so paging can go
    // on.
    QVERIFY(screen.list->footerAttached());

    m_server->enqueue(page({3}));
    screen.list->pullUp();
    QVERIFY(waitUntil([&] { return !screen.list->isRefreshing(); }));
    // page_no goes to the service as the JSON string "2", not as a number.
    QCOMPARE(m_server->lastReceived().params.value(QStringLiteral("page_no")), JsonValue("2"));
    QVERIFY(screen.list->footerAttached());

    m_server->enqueue(page({}));
    screen.list->pullUp();
    QVERIFY(waitUntil([&] { return !screen.list->isRefreshing(); }));
    QCOMPARE(m_server->lastReceived().params.value(QStringLiteral("page_no")), JsonValue("3"));
    // Only the empty third page takes the footer off, and the rows of the two earlier pages stay.
    QVERIFY(!screen.list->footerAttached());
    COMPARE_MODEL_ROWS(screen.list->model(), {"message_id"}, (QList<QVariantList>{{1}, {2}, {3}}));
    QVERIFY(!screen.HUD());
}

QTEST_MAIN(TestLists)
#include "tst_lists.moc"
