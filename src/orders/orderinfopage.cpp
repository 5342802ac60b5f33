/*
 * Builds the order detail page from one "order.get" answer. viewDidLoad asks for the order by its
 * id. opSuccess computes three parts with the system text measurer: the top card with the state
 * and order lines, a receiver card only when a receiver phone is set, and the track of delivery
 * steps. framesFor then stacks these parts vertically, and contentChanged tells the view. The make
 * functions take the measurer as a parameter, so all of their sizes come from whatever measure is
 * passed. clickDia dials the receiver phone, but only while the receiver card is shown.
 */
#include "orderinfopage.h"

#include "appdelegate.h"
#include "deviceprofile.h"
#include "dialer.h"
#include "kmrlayout.h"
#include "nsutil.h"
#include "operations.h"
#include "orderstates.h"
#include "requestparams.h"

#include <algorithm>

namespace {

constexpr qreal Unbounded = KmrTableFrame::Unbounded;

// A set time: present and not "无".
bool isSet(const JsonValue &value)
{
    return !value.isEmptyValue() && value.text() != QStringLiteral("无");
}

QString stateImage(const QString &code)
{
    // The same image stands for "40" and "99"; any code not listed gives an empty image name.
    static const QHash<QString, QString> images = {
        {QStringLiteral("10"), QStringLiteral("ic_dqd.png")},
        {QStringLiteral("20"), QStringLiteral("ic_dps.png")},
        {QStringLiteral("30"), QStringLiteral("ic_psz.png")},
        {QStringLiteral("40"), QStringLiteral("ic_ywc.png")},
        {QStringLiteral("99"), QStringLiteral("ic_ywc.png")},
    };
    return images.value(code);
}

} // namespace

OrderInfoTopView OrderInfoTopView::make(const OrderList &order, qreal w, bool platformShown,
                                        const DeviceProfile &device,
                                        const KmrTableFrame::TextMeasurer &measure)
{
    OrderInfoTopView v;
    v.platformShown = platformShown;
    // 172 leaves room for the two platform lines; framesFor uses the same two heights and must
    // stay in step with this.
    v.height = platformShown ? 172 : 130;
    const qreal h = v.height;
    const QString state = order.order_status.text();
    v.statusTitle = OrderStates::titleForCode(state).value_or(QString());
    v.statusImage = stateImage(state);
    // The image is centred vertically, e.g. (130 − 51) / 2 = 39.5 when there are no platform
    // lines.
    v.imageStatu = QRectF(18.5, (h - 51) / 2, 26, 51);
    const QSizeF title = measure(QStringLiteral("待取单"), 12, QSizeF(63, Unbounded));
    // The title is centred in the 63-wide left column, 55 points under the image's top. It is
    // sized from "待取单" whatever the state is.
    v.orderStatu = QRectF((63 - title.width()) / 2, (h - 51) / 2 + 55, title.width(), title.height());

    const qreal right = w - 63;
    // 14 on a phone-like device whose long side is at most 568, and 16 otherwise.
    v.orderIdFontSize = device.isPhoneLike() && device.longSide() <= 568 ? 14 : 16;
    v.orderId = QStringLiteral("订单号: ") + NSUtil::getOrder_Sn(order.order_sn.text()).value_or(QString());
    const QSizeF id = measure(v.orderId, v.orderIdFontSize, QSizeF(right, Unbounded));
    v.orderIdFrame = QRectF(9, 10, id.width(), id.height());
    // With the id at y 10, the line lies 10 points under the id's bottom.
    v.line = QRectF(0, id.height() + 20, right, 0.5);

    v.time = QStringLiteral("下单时间: ") + order.create_time.text();
    v.collect = order.is_collect.text() == QLatin1String("1") ? QStringLiteral("是否代收: 是")
                                                              : QStringLiteral("是否代收: 否");
    v.money = QStringLiteral("订单金额: ¥") + order.order_amount.text();
    if (platformShown) {
        v.plat = QStringLiteral("平   台: ") + order.platform_name.text();
        v.platId = QStringLiteral("平台单号: ") + order.serial_number.text();
    }
    // Each line 10 points under the one above, at the size it measures.
    qreal y = v.line.bottom() + 10;
    // The lambda advances y by reference. For example, with the rule's bottom at 37.3 and a line
    // measured at 15.6 high, the first frame starts at 47.3 and the next at 72.9.
    auto place = [&](const QString &text) {
        const QSizeF size = measure(text, 13, QSizeF(right, Unbounded));
        const QRectF frame(9, y, size.width(), size.height());
        y = frame.bottom() + 10;
        return frame;
    };
    v.timeFrame = place(v.time);
    v.collectFrame = place(v.collect);
    v.moneyFrame = place(v.money);
    if (platformShown) {
        v.platFrame = place(v.plat);
        v.platIdFrame = place(v.platId);
    }
    return v;
}

OrderInfoMiddleView OrderInfoMiddleView::make(const OrderList &order,
                                              const KmrTableFrame::TextMeasurer &measure)
{
    OrderInfoMiddleView v;
    v.phone = QStringLiteral("收货人电话: ") + order.receive_phone.text();
    v.name = QStringLiteral("收货人姓名: ") + order.receive_name.text();
    v.address = QStringLiteral("收货地址: ") + order.address.text();
    v.mark = QStringLiteral("订单备注: ") + order.remark.text();
    // Measured with no width limit, so this is the height of one unwrapped line; the card's
    // sHeight is two such lines plus 30.
    v.lineHeight = measure(v.phone, 13, QSizeF(Unbounded, Unbounded)).height();
    v.sHeight = 2 * v.lineHeight + 30;
    return v;
}

OrderInfoBottomView OrderInfoBottomView::make(const OrderList &order, qreal w,
                                              const KmrTableFrame::TextMeasurer &measure)
{
    OrderInfoBottomView v;
    auto step = [&](const QString &title, QColor color, qreal s, QStringList lines) {
        OrderTrackStep st;
        // Each step sits 1 point under the previous one. The first step, 75 high, gets y 1 and
        // leaves height at 76; the second starts at 77.
        v.height += 1;
        st.title = title;
        st.color = color;
        st.lines = std::move(lines);
        st.y = v.height;
        st.height = s;
        const QSizeF cell(w / 6, s);
        // The title is measured within one sixth of the width and the step's height.
        const QSizeF size = measure(title, 12, cell);
        // Centred and 5 points to the right, as far as the cell lets it: on a narrow phone the
        // shift would push the title's last character under the right cell.
        const qreal x = std::clamp((cell.width() - size.width()) / 2 + 5, 0.0,
                                   std::max(0.0, cell.width() - size.width()));
        // The frame is three measured lines tall and centred vertically, e.g. (75 − 3 × 14.4) / 2
        // = 15.9.
        st.titleFrame = QRectF(x, (s - 3 * size.height()) / 2, size.width(), 3 * size.height());
        v.steps.append(st);
        v.height += s;
    };
    const QString courier = order.courier_name.text();
    const QString courierPhone = QStringLiteral("联系方式: ") + order.courier_phone.text();
    // The creation step needs only a present time; the later steps also skip "无" through isSet.
    if (!order.create_time.isEmptyValue())
        step(QStringLiteral("发单成功"), QColor(244, 255, 253), 75,
             {order.create_time.text(), order.shop_name.text(),
              QStringLiteral("商家地址: ") + order.from_address.text()});
    if (isSet(order.comfirm_time))
        step(QStringLiteral("接单成功"), QColor(254, 249, 243), 75,
             {order.comfirm_time.text(), QStringLiteral("接单员:") + courier, courierPhone});
    if (isSet(order.delivery_time))
        step(QStringLiteral("开始配送"), QColor(232, 255, 247), 75,
             {order.delivery_time.text(), QStringLiteral("配送员:") + courier, courierPhone});
    // Cancel and arrival steps are 60 high with two lines; the others are 75 high with three.
    if (isSet(order.cancel_time))
        step(QStringLiteral("取消订单"), QColor(254, 242, 242), 60,
             {order.cancel_time.text(), QStringLiteral("取消原因: ") + order.cancel_type_title.text()});
    if (isSet(order.arrive_time))
        step(QStringLiteral("配送完成"), QColor(253, 250, 240), 60,
             {order.arrive_time.text(), QStringLiteral("配送完成，感谢您再次使用")});
    return v;
}

QVariantList OrderInfoBottomView::stepList() const
{
    QVariantList list;
    // Each step is wrapped in a QVariant so the list can be handed to QML.
    for (const OrderTrackStep &step : steps)
        list.append(QVariant::fromValue(step));
    return list;
}

OrderInfoPage::OrderInfoPage(QObject *parent) : KmrBaseController(parent) {}

OrderInfoPage::~OrderInfoPage() = default;

bool OrderInfoPage::showsPlatform(const OrderList &order)
{
    const QString id = order.platform_id.text();
    // The platform lines show only for an id that is present and is neither "无" nor "0".
    return !order.platform_id.isEmptyValue() && id != QStringLiteral("无") && id != QLatin1String("0");
}

bool OrderInfoPage::showsReceiver(const OrderList &order)
{
    return !order.receive_phone.isEmptyValue() && order.receive_phone.text() != QStringLiteral("无");
}

OrderInfoFrames OrderInfoPage::framesFor(const OrderList &order, qreal w, qreal trackHeight)
{
    OrderInfoFrames f;
    const qreal top = showsPlatform(order) ? 172 : 130;
    f.topView = QRectF(0, 0, w, top);
    qreal middle = 0;
    if (showsReceiver(order)) {
        // With a receiver the bottom part starts at top + 152, e.g. 282 when top is 130; without
        // one it starts at top + 6.
        f.middleView = QRectF(0, top + 5, w, 146);
        middle = 146;
    }
    f.bottomView = QRectF(0, top + middle + 6, w, trackHeight);
    f.contentHeight = f.bottomView.y() + trackHeight;
    return f;
}

void OrderInfoPage::setOrderInfo(const OrderList &order)
{
    m_orderInfo = order;
    emit orderInfoChanged();
}

void OrderInfoPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setTitle(QStringLiteral("订单详情"));
    // Registering the operation lets opSuccess ignore answers from any other request through
    // isCurrentAnswer.
    auto op = makeOperation<OrderInfoOperation>(this, RequestParams::orderGet(m_orderInfo.order_id));
    setOperation(op);
    op->executeOp();
}

void OrderInfoPage::opSuccess(const QVariant &result)
{
    if (!isCurrentAnswer() || !result.canConvert<OrderList>())
        return;
    const OrderList order = qvariant_cast<OrderList>(result);
    // An answer without an order (no "data", or "data" not an order) changes nothing.
    if (order.order_id.isEmptyValue())
        return;
    setOrderInfo(order);
    const DeviceProfile &device = DeviceProfile::current();
    const qreal w = device.width();
    // A plain pointer to systemMeasure is used here, so these sizes are not cached, unlike in
    // setKmrTableFrame's two-argument overload.
    const auto measure = &KmrTableFrame::systemMeasure;
    m_top = OrderInfoTopView::make(order, w, showsPlatform(order), device, measure);
    m_middleShown = showsReceiver(order);
    // A hidden receiver card is reset and its phone cleared, so nothing from a previous order
    // lingers.
    m_middle = m_middleShown ? OrderInfoMiddleView::make(order, measure) : OrderInfoMiddleView();
    m_phoneNum = m_middleShown ? order.receive_phone.text() : QString();
    m_bottom = OrderInfoBottomView::make(order, w, measure);
    m_frames = framesFor(order, w, m_bottom.height);
    m_loaded = true;
    emit contentChanged();
}

bool OrderInfoPage::clickDia()
{
    Dialer *dialer = AppDelegate::appDeg()->platform().dialer;
    // Returns false when there is no receiver card or no dialer; otherwise returns what the dialer
    // answers.
    if (!m_middleShown || !dialer)
        return false;
    return dialer->dial(m_phoneNum);
}
