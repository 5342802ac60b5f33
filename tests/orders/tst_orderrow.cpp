// The order row: its rectangles for given text measures, what it shows for each kind of order and
// shop, and the taps that check their condition again on the order the list holds.

#include "apptestenv.h"
#include "kmrtableframe.h"
#include "modelrows.h"
#include "orderlistcell.h"
#include "recordlistmodel.h"
#include "shoporders.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Every character is fontSize wide and a line fontSize + 2 high; lines wrap at the maximum width.
QSizeF fixedMeasure(const QString &text, qreal fontSize, const QSizeF &max)
{
    const qreal width = text.size() * fontSize;
    // Past the maximum the line count is rounded up: 294 against a maximum of 256 gives ceil(1.15)
    // = 2 lines, so 32 high.
    const int lines = width <= max.width() ? 1 : int(std::ceil(width / max.width()));
    return QSizeF(std::min(width, max.width()), lines * (fontSize + 2));
}

// An order from "key=value" pairs; a key left out is absent.
OrderList order(const QStringList &fields)
{
    JsonObject object;
    for (const QString &field : fields) {
        // A field without '=' gives eq = -1, and then left(-1) and mid(0) both return the whole
        // field, so the field becomes a key whose value is itself.
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString key = field.left(eq);
        const QString value = field.mid(eq + 1);
        // Only is_retry is stored as a number, because the cell compares it with integers, and a
        // non-numeric value becomes 0; order_status, courier_id and every other field stay
        // strings.
        object.insert(key,
                      key == QLatin1String("is_retry") ? JsonValue(value.toLongLong()) : JsonValue(value));
    }
    // A key left out takes whatever default OrderList::infoFromDict gives it; none is set here.
    return OrderList::infoFromDict(JsonValue(object));
}

// Records the row actions it is asked for, as "cancel:row:id", "zhui:row:id", "retry:row:id".
class RecordingTermDelegate : public TermCellDelegate
{
public:
    // The overrides only append, in call order, so comparing the whole list shows both which taps
    // went through and which were refused.
    void choseCancle(int row, const OrderList &o) override { record("cancel", row, o); }
    void choseZhui(int row, const OrderList &o) override { record("zhui", row, o); }
    void reTry(int row, const OrderList &o) override { record("retry", row, o); }
    QStringList calls;

private:
    void record(const char *what, int row, const OrderList &o)
    {
        // The row is the index the tap reported and the id comes from the order passed, so after
        // the list shifts the pair shows whether the tap found its order by id.
        calls.append(QStringLiteral("%1:%2:%3").arg(QLatin1String(what)).arg(row).arg(o.order_id.text()));
    }
};

} // namespace

class TestOrderRow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rectangles();
    void rectanglesFollowTheWidthAndTexts();
    void realFontsFitTheRow();
    void cancelButtonFitsItsArtwork();
    void whatTheRowShows_data();
    void whatTheRowShows();
    void modelRowsCarryCellAndFrame();
    void tapsCheckAgainOnTheListsOrder();

private:
    // A fresh environment for each test function: init makes it and cleanup drops it, so no state
    // carries from one test to the next.
    std::unique_ptr<AppTestEnv> m_env;
};

void TestOrderRow::init()
{
    m_env = std::make_unique<AppTestEnv>();
    shopOrdersInit();
}

void TestOrderRow::cleanup()
{
    m_env.reset();
}

void TestOrderRow::rectangles()
{
    const OrderList o =
        order({"order_sn=20161102123456", "create_time=2016-11-02 10:00:00", "address=深圳市南山区"});
    // With fixedMeasure the rectangles depend only on character counts, so the numbers below do
    // not change with the fonts installed.
    const KmrTableFrame f = KmrTableFrame::setKmrTableFrame(o, 375, fixedMeasure);
    // Order number "订单号:2016 1102 1234 56": 21 characters of 14.
    QCOMPARE(f.leftView, QRectF(0, 0, 63, 148));
    QCOMPARE(f.leftImageView, QRectF(18.5, 33, 26, 51));
    QCOMPARE(f.leftLabelView, QRectF(14.5, 89, 36, 14));
    // The right block starts one point past the left block's width of 63 and takes the rest: 375 −
    // 64 = 311.
    QCOMPARE(f.rightTopView, QRectF(64, 0, 311, 148));
    QCOMPARE(f.rightLabelView, QRectF(9, 11, 294, 16));
    QCOMPARE(f.rightImagelView, QRectF(311 - 48, 0, 48, 38));
    // The divider lies at the bottom of the order-number header: 11 above the text, 16 of text and
    // 11 below, so 38.
    QCOMPARE(f.xian, QRectF(0, 38, 311, 0.5));
    // The time line "下单时间:2016-11-02 10:00:00" (24 characters of 12) sets all four lines.
    QCOMPARE(f.labelTimeView, QRectF(9, 49, 288, 14));
    QCOMPARE(f.labelPhoneView, QRectF(9, 73, 288, 14));
    QCOMPARE(f.labelMoneyView, QRectF(9, 97, 288, 14));
    QCOMPARE(f.labelIDView, QRectF(9, 121, 288, 14));
    QCOMPARE(f.platView, QRectF(282, 49, 13, 13));
    QCOMPARE(f.isDaiView, QRectF(264, 49, 13, 13));
    // The add-on button is 40 wide and ends 16 short of the block's right edge (311 − 56 = 255);
    // its top is 10 above the ID line's top (121 − 10).
    QCOMPARE(f.zhuiBtnView, QRectF(255, 111, 40, 24));
    // The band starts one point below the 148-high blocks and spans the whole list width.
    QCOMPARE(f.bottomView, QRectF(0, 149, 375, 33));
    QCOMPARE(f.bottomImageView, QRectF(17, 10, 10, 13));
    QCOMPARE(f.bottomLabelView, QRectF(32, 9, 78, 15));
    // The band ends inside the row.
    QVERIFY(f.bottomView.bottom() <= OrderListCell::RowHeight - 5);
}

void TestOrderRow::rectanglesFollowTheWidthAndTexts()
{
    // A narrow list: the order number wraps to two lines, and everything under it moves down.
    const OrderList o = order({"order_sn=20161102123456", "create_time=2016-11-02 10:00:00"});
    // At 320 the right block is 320 − 64 = 256 wide, so the 294-wide number wraps to two lines of
    // 16.
    const KmrTableFrame narrow = KmrTableFrame::setKmrTableFrame(o, 320, fixedMeasure);
    QCOMPARE(narrow.rightTopView.width(), 256.0);
    QCOMPARE(narrow.rightLabelView.size(), QSizeF(256, 32));
    // The header grows with the wrapped number: 11 + 32 + 11 = 54, and the time line starts 11
    // below that, at 65.
    QCOMPARE(narrow.xian.y(), 54.0);
    QCOMPARE(narrow.labelTimeView.y(), 65.0);
    // The time line wraps too: each line is 28 high, 38 apart.
    QCOMPARE(narrow.labelTimeView.size(), QSizeF(256, 28));
    QCOMPARE(narrow.labelIDView.y(), 65.0 + 3 * 38);
    // The same rule as at 375: x = 256 − 56 = 200, and y is the ID line's top less 10.
    QCOMPARE(narrow.zhuiBtnView, QRectF(200, 65 + 3 * 38 - 10, 40, 24));
    // No address: an empty label, one line high, in the middle of the band.
    QCOMPARE(narrow.bottomLabelView, QRectF(32, 9, 0, 15));

    // With the real fonts the same order measures to a sensible single line.
    const KmrTableFrame real = KmrTableFrame::setKmrTableFrame(o, 375);
    // Real fonts give no exact numbers, so only a single-line height range and a width within the
    // 311 block are checked.
    QVERIFY(real.rightLabelView.height() > 10 && real.rightLabelView.height() < 30);
    QVERIFY(real.rightLabelView.width() > 100 && real.rightLabelView.width() <= 311);
}

void TestOrderRow::realFontsFitTheRow()
{
    // A full order as the sandbox sends one: with the fonts of this machine, every line of the right
    // block, the platform number last, ends inside the block on the phone widths, one line each.
    const OrderList o =
        order({"order_sn=20261214000000025", "create_time=2026-12-14 16:27:29", "receive_phone=13693083796",
               "order_amount=109.60", "serial_number=2026121400000024",
               "address=深圳市南山区科技园南区深南大道9998号"});
    // These results depend on the fonts installed; the width is passed as the failure message to
    // show which width overran.
    for (const qreal w : {320.0, 375.0, 414.0}) {
        const KmrTableFrame f = KmrTableFrame::setKmrTableFrame(o, w);
        QVERIFY2(f.labelIDView.bottom() <= f.rightTopView.height(), qPrintable(QString::number(w)));
        // Each single line is its font size times LineSpacing high: 12 for the ID line and 14 for
        // the order number.
        QCOMPARE(f.labelIDView.height(), 12 * KmrTableFrame::LineSpacing);
        QCOMPARE(f.rightLabelView.height(), 14 * KmrTableFrame::LineSpacing);
        QVERIFY(f.bottomLabelView.top() >= 0);
    }
    // A longer text wraps at the width and is as many lines high.
    const QSizeF two =
        KmrTableFrame::systemMeasure(QStringLiteral("收货地址 ").repeated(20), 13, QSizeF(200, 1e6));
    QVERIFY(two.width() <= 200);
    // Dividing by the height of one line must give a whole number of at least two, so a wrapped
    // height is a count of lines times the line height.
    const qreal lines = two.height() / (13 * KmrTableFrame::LineSpacing);
    QVERIFY(lines >= 2);
    QCOMPARE(lines, std::round(lines));
}

void TestOrderRow::cancelButtonFitsItsArtwork()
{
    // The path is a Qt resource, so the SVG must be built into the test's resources for open to
    // succeed.
    QFile svg(QStringLiteral(":/images/ic_quxiao.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svg.readAll());
    // The check is a plain text search, so the SVG must spell its width exactly as width="N" with
    // the constant's value.
    QVERIFY(text.contains(QStringLiteral("width=\"%1\"").arg(KmrTableFrame::CancelIconWidth)));
}

void TestOrderRow::whatTheRowShows_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("logicType");
    // state title / state image / cancel shown / button / collect / badge image / badge letter
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("collect");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("letter");

    const int none = OrderListCell::NoButton;
    const int addOn = OrderListCell::AddOnButton;
    const int reSend = OrderListCell::ReSendButton;
    // Status 10 with is_retry 1 on a city shop gives the re-send button; is_collect 1 shows the
    // collect mark and 2 hides it.
    QTest::newRow("new, re-sendable, collect")
        << QStringList{"order_status=10", "is_retry=1", "is_collect=1"} << "city"
        << "待取单"
        << "ic_dqd" << true << reSend << true << ""
        << "";
    QTest::newRow("new, re-sent") << QStringList{"order_status=10", "is_retry=2", "is_collect=2"} << "city"
                                  << "待取单"
                                  << "ic_dqd" << true << none << false << ""
                                  << "";
    // The add-on button shows here even though is_retry is 1; tapsCheckAgainOnTheListsOrder shows
    // that the tap itself still needs is_retry 2.
    QTest::newRow("accepted with courier, city shop")
        << QStringList{"order_status=20", "courier_id=7", "is_retry=1", "platform_id=3"} << "city"
        << "待配送"
        << "ic_dps" << true << addOn << false << "ic_t"
        << "";
    // A missing courier_id acts like a non-zero courier, while courier_id=0 in the next row takes
    // the button away.
    QTest::newRow("accepted, courier missing counts as one")
        << QStringList{"order_status=20", "platform_id=1"} << "city"
        << "待配送"
        << "ic_dps" << true << addOn << false << "ic_e"
        << "";
    QTest::newRow("accepted, courier 0") << QStringList{"order_status=20", "courier_id=0"} << "city"
                                         << "待配送"
                                         << "ic_dps" << true << none << false << ""
                                         << "";
    // The same accepted order on a shop whose logic type is not city gets no button.
    QTest::newRow("accepted, other shop type: never re-send")
        << QStringList{"order_status=20", "courier_id=7", "is_retry=1"} << "normal"
        << "待配送"
        << "ic_dps" << true << none << false << ""
        << "";
    // Platform 0 gives no badge, while platforms 1 to 4 each map to their own fixed image in the
    // rows that follow.
    QTest::newRow("in delivery, platform 0") << QStringList{"order_status=30", "platform_id=0"} << "city"
                                             << "配送中"
                                             << "ic_psz" << true << none << false << ""
                                             << "";
    QTest::newRow("finished: no cancel") << QStringList{"order_status=40", "platform_id=2"} << "city"
                                         << "已完成"
                                         << "ic_ywc" << false << none << false << "ic_m"
                                         << "";
    QTest::newRow("cancelled 99: no cancel") << QStringList{"order_status=99", "platform_id=4"} << "city"
                                             << "已取消"
                                             << "ic_ywc" << false << none << false << "ic_b"
                                             << "";
    // Status 98 has no title or image of its own, yet unlike 40 and 99 it keeps the cancel action.
    QTest::newRow("cancelled 98: no state, cancel shown")
        << QStringList{"order_status=98", "platform_id=9", "platform_name=Ele"} << "city"
        << ""
        << "" << true << none << false << "ic_kuang"
        << "E";
    // A platform outside the mapped ones shows the frame image with the first character of its
    // name.
    QTest::newRow("other platform, Chinese name")
        << QStringList{"order_status=10", "platform_id=12", "platform_name=美团外卖"} << "city"
        << "待取单"
        << "ic_dqd" << true << none << false << "ic_kuang"
        << "美";
    QTest::newRow("other platform without a name")
        << QStringList{"order_status=10", "platform_id=12"} << "city"
        << "待取单"
        << "ic_dqd" << true << none << false << ""
        << "";
}

void TestOrderRow::whatTheRowShows()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, logicType);
    QFETCH(QString, title);
    QFETCH(QString, image);
    QFETCH(bool, cancel);
    QFETCH(int, button);
    QFETCH(bool, collect);
    QFETCH(QString, badge);
    QFETCH(QString, letter);

    // These fields are appended to every row's own fields, so the text checks at the end hold in
    // every case.
    fields << "order_sn=20161102123456"
           << "create_time=2016-11-02 10:00"
           << "receive_phone=13800138000"
           << "order_amount=12.5"
           << "serial_number=E100"
           << "address=科技园";
    const OrderListCell c = OrderListCell::settingData(order(fields), logicType);
    QCOMPARE(c.stateTitle, title);
    QCOMPARE(c.stateImage, image);
    QCOMPARE(c.cancelShown, cancel);
    QCOMPARE(c.button, button);
    // The caption follows from the button alone: add-on and re-send each have a fixed caption, and
    // no button gives an empty string.
    QCOMPARE(c.buttonTitle, button == OrderListCell::AddOnButton    ? QStringLiteral("追单")
                            : button == OrderListCell::ReSendButton ? QStringLiteral("重发")
                                                                    : QString());
    QCOMPARE(c.collectShown, collect);
    QCOMPARE(c.badgeImage, badge);
    QCOMPARE(c.badgeLetter, letter);
    // The order number is split into groups of four from the start, with the remainder last: 14
    // digits give 4 + 4 + 4 + 2.
    QCOMPARE(c.orderNumber, QStringLiteral("订单号:2016 1102 1234 56"));
    QCOMPARE(c.timeText, QStringLiteral("下单时间:2016-11-02 10:00"));
    QCOMPARE(c.phoneText, QStringLiteral("收货电话:13800138000"));
    QCOMPARE(c.moneyText, QStringLiteral("订单金额:12.5"));
    QCOMPARE(c.platformNumberText, QStringLiteral("平台单号:E100"));
    QCOMPARE(c.address, QStringLiteral("科技园"));
}

void TestOrderRow::modelRowsCarryCellAndFrame()
{
    // The model is parented to the test object, so it lives until the whole test ends, not just
    // this function.
    RecordListModel *model = OrderListCell::makeModel(this);
    model->setRecords(QList<OrderList>{order({"order_id=1", "order_status=10", "is_retry=1"}),
                                       order({"order_id=2", "order_status=40"})});
    // Each model row carries the derived cell under "cell" and its rectangles under "frame", as
    // QVariants.
    const OrderListCell first = model->get(0).value(QStringLiteral("cell")).value<OrderListCell>();
    QCOMPARE(first.button, int(OrderListCell::ReSendButton));
    const KmrTableFrame frame = model->get(1).value(QStringLiteral("frame")).value<KmrTableFrame>();
    // The model lays out the frame for a list 375 wide.
    QCOMPARE(frame.bottomView.width(), 375.0);
    QVERIFY(!model->get(1).value(QStringLiteral("cell")).value<OrderListCell>().cancelShown);
}

void TestOrderRow::tapsCheckAgainOnTheListsOrder()
{
    RecordListModel *model = OrderListCell::makeModel(this);
    model->setRecords(QList<OrderList>{
        order({"order_id=1", "order_status=10", "is_retry=1"}),
        order({"order_id=2", "order_status=20", "courier_id=5", "is_retry=1"}),
        order({"order_id=3", "order_status=20", "courier_id=5", "is_retry=2"}),
        order({"order_id=4", "order_status=20", "courier_id=0", "is_retry=2"}),
    });
    RecordingTermDelegate delegate;

    // Re-send: once; the row's button goes with is_retry 2.
    QVERIFY(OrderListCell::reTryBtn(model, 0, "1", &delegate));
    // A successful re-send writes is_retry 2 into the model's order and rebuilds its cell, so the
    // button goes and a second tap is refused.
    QCOMPARE(model->at<OrderList>(0).is_retry, 2);
    QCOMPARE(model->get(0).value(QStringLiteral("cell")).value<OrderListCell>().button,
             int(OrderListCell::NoButton));
    QVERIFY(!OrderListCell::reTryBtn(model, 0, "1", &delegate));
    // Add-on: only with is_retry 2 and a courier.
    QVERIFY(!OrderListCell::clickBtn(model, 1, "2", &delegate));
    QVERIFY(OrderListCell::clickBtn(model, 2, "3", &delegate));
    QVERIFY(!OrderListCell::clickBtn(model, 3, "4", &delegate));
    // Cancel: any row.
    QVERIFY(OrderListCell::clickCancle(model, 3, "4", &delegate));
    QCOMPARE(delegate.calls, (QStringList{"retry:0:1", "zhui:2:3", "cancel:3:4"}));

    // The list reloaded meanwhile: the tap follows its order, or does nothing when it is gone.
    delegate.calls.clear();
    QVERIFY(model->removeAt(0));
    // After the removal, id 4 sits at row 2; the tap with the stale row 3 still goes through and
    // is recorded as row 2, so it is matched by id.
    QVERIFY(OrderListCell::clickCancle(model, 3, "4", &delegate));
    // Id 1 is gone, so its stale tap is refused, as are an index past the end, a negative index
    // and any tap on an empty model.
    QVERIFY(!OrderListCell::clickCancle(model, 0, "1", &delegate));
    QVERIFY(!OrderListCell::clickCancle(model, 9, "9", &delegate));
    QVERIFY(!OrderListCell::clickCancle(model, -1, "", &delegate));
    model->clear();
    QVERIFY(!OrderListCell::reTryBtn(model, 0, "1", &delegate));
    QCOMPARE(delegate.calls, QStringList{"cancel:2:4"});
}

QTEST_MAIN(TestOrderRow)
#include "tst_orderrow.moc"
