// The order detail: where its three parts stand and what its track shows for each kind of order,
// a real order from the sandbox with dialling through the dialer fake, and the answers that leave
// the screen empty.

#include "dialalertutil.h"
#include "dialer.h"
#include "fake_dialer.h"
#include "fixtureserver.h"
#include "orderinfopage.h"
#include "ordertesting.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Width is the character count times the font size, capped at the given maximum width, and height
// is the font size plus 2. For example, "发单成功" at 12 points measures 48 by 14 whatever fonts are
// installed, so the layout numbers in these tests are the same on every machine.
QSizeF fixedMeasure(const QString &text, qreal fontSize, const QSizeF &max)
{
    return QSizeF(std::min(text.size() * fontSize, max.width()), fontSize + 2);
}

// Each entry is split at its first '='. An entry without '=' gives indexOf -1, so left(-1) and
// mid(0) both return the whole entry, which becomes key and value alike. Every value is stored as
// text, so numbers such as platform_id=3 arrive as strings.
OrderList order(const QStringList &fields)
{
    JsonObject object;
    for (const QString &field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        object.insert(field.left(eq), JsonValue(field.mid(eq + 1)));
    }
    return OrderList::infoFromDict(JsonValue(object));
}

// Collects the step titles in track order, so a whole track can be compared with one expected
// list.
QStringList titles(const OrderInfoBottomView &track)
{
    QStringList list;
    for (const OrderTrackStep &step : track.steps)
        list.append(step.title);
    return list;
}

} // namespace

// Each private slot runs between init and cleanup, so every test function starts with its own
// sandbox session and sees no state left by the one before.
class TestOrderInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void partsAndTrack_data();
    void partsAndTrack();
    void headerLines();
    void trackTitlesFitTheirCells_data();
    void trackTitlesFitTheirCells();
    void realOrderAndDialling();
    void unsafeNumberAndFailures();
    void noTelephoneProgramShowsTheNumber();

private:
    // Owned here and replaced by init for each test function.
    std::unique_ptr<SandboxSession> m_session;
};

void TestOrderInfo::init()
{
    m_session = std::make_unique<SandboxSession>();
    // If the sandbox did not start, the test function fails here, before its body runs.
    QVERIFY(m_session->isRunning());
}

void TestOrderInfo::cleanup()
{
    // The session is destroyed before the next init creates a new one.
    m_session.reset();
}

// In these rows the header is 130 tall unless platform_id is 1 or 3, when it is 172. A field
// holding "无" counts as absent, as for receive_phone and comfirm_time in the first row. The track
// is 34 for its head plus 76 per step. A final delivered or cancelled step adds 61 instead of 76.
void TestOrderInfo::partsAndTrack_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<qreal>("topHeight");
    QTest::addColumn<bool>("receiver");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qreal>("trackHeight");

    const QString all = "create_time=1";
    QTest::newRow("new order, platform 0, no receiver")
        << QStringList{"platform_id=0", "receive_phone=无", "create_time=1", "comfirm_time=无"} << 130.0
        << false << QStringList{"发单成功"} << 34.0 + 76;
    QTest::newRow("platform 无, receiver")
        << QStringList{"platform_id=无", "receive_phone=138", "create_time=1"} << 130.0 << true
        << QStringList{"发单成功"} << 34.0 + 76;
    // With no fields there are no steps, so the track is only its 34-point head.
    QTest::newRow("no platform, no times") << QStringList{} << 130.0 << false << QStringList{} << 34.0;
    QTest::newRow("platform order, finished")
        << QStringList{"platform_id=3",   "create_time=1", "comfirm_time=2",
                       "delivery_time=3", "arrive_time=4", "cancel_time=无"}
        << 172.0 << false << QStringList{"发单成功", "接单成功", "开始配送", "配送完成"}
        << 34.0 + 76 + 76 + 76 + 61;
    QTest::newRow("confirmed, then cancelled")
        << QStringList{"platform_id=1", "create_time=1", "comfirm_time=2", "cancel_time=3",
                       "delivery_time=无"}
        << 172.0 << false << QStringList{"发单成功", "接单成功", "取消订单"} << 34.0 + 76 + 76 + 61;
}

// The parts stack downward at a width of 360. With a receiver and a header of 130, the middle part
// starts at 135 and is 146 tall, and the track starts at 130+146+6 = 282, one point under the
// middle part. Without a receiver the middle frame is empty and the track starts 6 under the
// header, at 178 for a header of 172.
void TestOrderInfo::partsAndTrack()
{
    QFETCH(QStringList, fields);
    QFETCH(qreal, topHeight);
    QFETCH(bool, receiver);
    QFETCH(QStringList, steps);
    QFETCH(qreal, trackHeight);

    const OrderList o = order(fields);
    const OrderInfoBottomView track = OrderInfoBottomView::make(o, 360, fixedMeasure);
    QCOMPARE(titles(track), steps);
    QCOMPARE(track.height, trackHeight);
    const OrderInfoFrames f = OrderInfoPage::framesFor(o, 360, track.height);
    QCOMPARE(f.topView, QRectF(0, 0, 360, topHeight));
    QCOMPARE(OrderInfoPage::showsReceiver(o), receiver);
    QCOMPARE(f.middleView, receiver ? QRectF(0, topHeight + 5, 360, 146) : QRectF());
    QCOMPARE(f.bottomView, QRectF(0, topHeight + (receiver ? 146 : 0) + 6, 360, trackHeight));
    // The scrollable content ends exactly at the bottom of the track.
    QCOMPARE(f.contentHeight, f.bottomView.bottom());
    // Steps follow one another 1 point apart, in the left cell's colour of their kind.
    qreal y = 34;
    for (const OrderTrackStep &step : track.steps) {
        // The first step starts at 35. A step of 76 starting at 35 puts the next one at 35+76+1 =
        // 112.
        QCOMPARE(step.y, y + 1);
        y = step.y + step.height;
    }
}

// With the fixed measure on a 320 by 568 screen, status 98 yields no status title or image.
// is_collect=2 is expected to read "否", and the 8-digit order number is expected split after its
// fourth digit.
void TestOrderInfo::headerLines()
{
    const OrderList o =
        order({"order_status=98", "order_sn=20161102", "create_time=2016-11-02", "is_collect=2",
               "order_amount=12.5", "platform_id=2", "platform_name=快点送", "serial_number=E1"});
    DeviceProfile small;
    small.screen = QSizeF(320, 568);
    const OrderInfoTopView top = OrderInfoTopView::make(o, 320, true, small, fixedMeasure);
    QCOMPARE(top.statusTitle, QString());
    QCOMPARE(top.statusImage, QString());
    QCOMPARE(top.orderId, QStringLiteral("订单号: 2016 1102"));
    QCOMPARE(top.orderIdFontSize, 14.0);
    QCOMPARE(top.time, QStringLiteral("下单时间: 2016-11-02"));
    QCOMPARE(top.collect, QStringLiteral("是否代收: 否"));
    QCOMPARE(top.money, QStringLiteral("订单金额: ¥12.5"));
    QCOMPARE(top.plat, QStringLiteral("平   台: 快点送"));
    QCOMPARE(top.platId, QStringLiteral("平台单号: E1"));
    // Lines of 15 points, each 10 under the last, starting 10 under the divider at 16 + 20.
    QCOMPARE(top.line, QRectF(0, 36, 257, 0.5));
    QCOMPARE(top.timeFrame.y(), 46.5);
    QCOMPARE(top.collectFrame.y(), 71.5);
    // The fifth line, the platform number: 4 steps of 25 below the time line.
    QCOMPARE(top.platIdFrame.y(), 46.5 + 4 * 25);
    // (172 - 51) / 2 = 60.5, which centres the 51-tall status image in a 172-tall header.
    QCOMPARE(top.imageStatu, QRectF(18.5, (172 - 51) / 2.0, 26, 51));
    // A larger phone uses 16 points for the number.
    QCOMPARE(OrderInfoTopView::make(o, 375, false, DeviceProfile(), fixedMeasure).orderIdFontSize, 16.0);

    // With the fonts of this machine the platform number, the last line, ends inside the header.
    const OrderList full = order({"order_status=30", "order_sn=20261214000000025",
                                  "create_time=2026-12-14 16:27:29", "is_collect=1", "order_amount=47.30",
                                  "platform_id=2", "platform_name=美味外卖", "serial_number=635997934276"});
    // Three screen widths with 16:9 screens are measured by the system fonts. The failure message
    // names the width that overflowed.
    for (const qreal w : {320.0, 375.0, 414.0}) {
        DeviceProfile device;
        device.screen = QSizeF(w, w * 16 / 9);
        const OrderInfoTopView real =
            OrderInfoTopView::make(full, w, true, device, &KmrTableFrame::systemMeasure);
        QVERIFY2(real.platIdFrame.bottom() <= real.height, qPrintable(QString::number(w)));
        QVERIFY(real.orderStatu.bottom() <= real.height);
    }
}

void TestOrderInfo::trackTitlesFitTheirCells_data()
{
    QTest::addColumn<qreal>("width");
    QTest::newRow("320") << 320.0;
    QTest::newRow("375") << 375.0;
    QTest::newRow("414") << 414.0;
}

// With the fonts of this machine every step's title lies inside its left cell, on one line.
void TestOrderInfo::trackTitlesFitTheirCells()
{
    QFETCH(qreal, width);
    const OrderList o = order({"create_time=2026-12-14 16:27:29", "comfirm_time=2026-12-14 16:30:00",
                               "delivery_time=2026-12-14 16:40:00", "cancel_time=2026-12-14 16:41:00",
                               "arrive_time=2026-12-14 17:00:00"});
    const OrderInfoBottomView track = OrderInfoBottomView::make(o, width, &KmrTableFrame::systemMeasure);
    QCOMPARE(track.steps.size(), 5);
    // Each left cell is a sixth of the width, for example 53.33 points at 320.
    const qreal cell = width / 6;
    for (const OrderTrackStep &step : track.steps) {
        const QRectF title = step.titleFrame;
        // Measuring at 12 points in a 1000 by 1000 box gives the title's unwrapped width. Matching
        // that width shows the title was laid out on one line.
        const QSizeF oneLine = KmrTableFrame::systemMeasure(step.title, 12, QSizeF(1000, 1000));
        QVERIFY2(title.left() >= 0 && title.right() <= cell,
                 qPrintable(QStringLiteral("%1: %2..%3 in %4")
                                .arg(step.title)
                                .arg(title.left())
                                .arg(title.right())
                                .arg(cell)));
        QCOMPARE(title.width(), oneLine.width());
        QVERIFY(title.top() >= 0 && title.bottom() <= step.height);
    }
}

// The fake dialer must be installed on the platform before the page dials. The sandbox first moves
// order 18 to status 40. The page is given only the order id and loads the rest itself.
void TestOrderInfo::realOrderAndDialling()
{
    FakeDialer dialer;
    Platform platform;
    platform.dialer = &dialer;
    m_session->env.app()->setPlatform(platform);

    // An off-line order of the demo shop, delivered by a courier: receiver, courier and every step.
    m_session->sim("/sim/advance_order", JsonObject{{"order_id", "18"}, {"order_status", "40"}});
    auto *page = new OrderInfoPage;
    page->setOrderInfo(order({"order_id=18"}));
    m_session->env.window()->setSignInRoot(page);
    // The title is set before the detail has loaded.
    QCOMPARE(page->title(), QStringLiteral("订单详情"));
    QVERIFY(waitUntil([page] { return page->loaded(); }));
    const OrderList o = page->orderInfo();
    QCOMPARE(o.order_status.text(), QStringLiteral("40"));
    QVERIFY(page->middleShown());
    QCOMPARE(page->middleView().phone, QStringLiteral("收货人电话: ") + o.receive_phone.text());
    QCOMPARE(page->middleView().name, QStringLiteral("收货人姓名: 陈先生"));
    QCOMPARE(titles(page->bottomView()), (QStringList{"发单成功", "接单成功", "开始配送", "配送完成"}));
    // The second step's second line names the courier from the loaded order.
    QCOMPARE(page->bottomView().steps.at(1).lines.at(1), QStringLiteral("接单员:") + o.courier_name.text());
    QCOMPARE(page->topView().statusTitle, QStringLiteral("已完成"));
    // Four steps: 34 + 3 × 76 + 61 = 323.
    QCOMPARE(page->frames().bottomView.height(), 34.0 + 76 * 3 + 61);

    QVERIFY(page->clickDia());
    // Exactly one call, with the receiver's number as the service gave it.
    QCOMPARE(dialer.dialled(), QStringList{o.receive_phone.text()});
}

void TestOrderInfo::unsafeNumberAndFailures()
{
    FakeDialer dialer;
    Platform platform;
    platform.dialer = &dialer;
    m_session->env.app()->setPlatform(platform);
    FixtureServer server;
    // Pointing the current config at the fixture server makes the page's request go there, where
    // each queued reply answers one request.
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);

    // The service's phone text is no phone number: it is not dialled.
    server.enqueue(FixtureServer::envelopeReply(
        JsonObject{{"order_id", "5"}, {"order_status", "10"}, {"receive_phone", "123;rm -rf /"}}));
    OrderInfoPage page;
    page.setOrderInfo(order({"order_id=5"}));
    page.loadViewIfNeeded();
    QVERIFY(waitUntil([&page] { return page.loaded(); }));
    QCOMPARE(server.lastReceived().serviceMethod, QStringLiteral("order.get"));
    QCOMPARE(server.lastReceived().params.value("order_id").text(), QStringLiteral("5"));
    QVERIFY(page.middleShown());
    QVERIFY(!page.clickDia());
    // The number was offered to the dialer once but never dialled, and clickDia reports false.
    QCOMPARE(dialer.asked(), QStringList{"123;rm -rf /"});
    QVERIFY(dialer.dialled().isEmpty());

    // A refused request and an answer without an order leave the screen empty and silent.
    server.enqueue(FixtureServer::envelopeReply(JsonValue(), 30001, QStringLiteral("没有这个订单")));
    // The two queued replies are taken in order, one by each pass of the loop below: first the
    // error code 30001, then a success with no data.
    server.enqueue(FixtureServer::envelopeReply(JsonValue()));
    for (int i = 0; i < 2; ++i) {
        OrderInfoPage empty;
        empty.setOrderInfo(order({"order_id=6"}));
        empty.loadViewIfNeeded();
        QVERIFY(waitUntil([&empty] { return !empty.operation()->isRunning(); }));
        // The extra 50 ms gives any late handling of the reply time to show before the checks.
        QTest::qWait(50);
        QVERIFY(!empty.loaded());
        QVERIFY(!empty.clickDia());
    }
    QVERIFY(ToastService::instance()->texts().isEmpty());
}

// Where the program that takes "tel:" addresses fails (a desktop without a telephone), the dial
// button shows the receiver's number in the app's alert once it has failed, so that the shop can
// call it by hand.
void TestOrderInfo::noTelephoneProgramShowsTheNumber()
{
    QTemporaryDir dir;
    const QString opened = dir.filePath(QStringLiteral("opened"));
    // The handler notes the address it was given and fails as xdg-open does without a handler.
    DesktopDialer dialer({QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("printf '%s' \"$1\" > \"$0\"; exit 3"), opened});
    Platform platform;
    platform.dialer = &dialer;
    m_session->env.app()->setPlatform(platform);
    FixtureServer server;
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);
    server.enqueue(FixtureServer::envelopeReply(
        JsonObject{{"order_id", "5"}, {"order_status", "10"}, {"receive_phone", "138-0013 8000"}}));
    OrderInfoPage page;
    page.setOrderInfo(order({"order_id=5"}));
    page.loadViewIfNeeded();
    QVERIFY(waitUntil([&page] { return page.loaded(); }));
    // A shared alert, hidden until a dial has failed.
    AlertModel *alert = DialAlertUtil::sharedManager()->alertView();
    QVERIFY(!alert->isVisible());

    QVERIFY(page.clickDia());
    // The alert appears only after the handler has exited with its failure, so the test waits for
    // it.
    QVERIFY(waitUntil([alert] { return alert->isVisible(); }));
    QFile address(opened);
    QVERIFY(address.open(QIODevice::ReadOnly));
    // The address keeps only the digits of "138-0013 8000", while the alert below shows the number
    // as the service gave it.
    QCOMPARE(address.readAll(), QByteArray("tel:13800138000"));
    QCOMPARE(alert->title(), QStringLiteral("请手动拨打"));
    QCOMPARE(alert->message(), QStringLiteral("138-0013 8000"));
    QCOMPARE(alert->buttons(), QStringList{"确定"});
    // Pressing the one button hides the alert again.
    alert->clickedButtonAtIndex(0);
    QVERIFY(!alert->isVisible());
}

// Creates the application object and runs each private slot, wrapped in init and cleanup.
QTEST_MAIN(TestOrderInfo)
#include "tst_orderinfo.moc"
