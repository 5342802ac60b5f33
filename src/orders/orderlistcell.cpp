/*
 * Builds what each order row shows from an OrderList record, plugs it into a RecordListModel as
 * named roles, and sends the row's button taps to a TermCellDelegate. makeModel registers two role
 * producers: settingData through roleValues, and KmrTableFrame. Each reads the shop's logic type
 * or the device width at the moment the model asks. Every tap handler first finds the order's
 * current row by order_id with rowOf, then checks the order's state again on the model's copy
 * before calling the delegate.
 */
#include "orderlistcell.h"

#include "appdelegate.h"
#include "deviceprofile.h"
#include "kmrlayout.h"
#include "kmrtableframe.h"
#include "orderstates.h"
#include "recordlistmodel.h"

namespace {

// The state icon of a state code; none for a state without a title.
QString stateImageOf(const QString &code)
{
    // Codes "40" and "99" share one icon; any code not in the table gives an empty string, and
    // roleValues then gives an empty stateSource.
    static const QHash<QString, QString> images = {
        {QStringLiteral("10"), QStringLiteral("ic_dqd")}, {QStringLiteral("20"), QStringLiteral("ic_dps")},
        {QStringLiteral("30"), QStringLiteral("ic_psz")}, {QStringLiteral("40"), QStringLiteral("ic_ywc")},
        {QStringLiteral("99"), QStringLiteral("ic_ywc")},
    };
    return images.value(code);
}

// A courier_id whose text is "0" means no courier; any other text, the empty one included, counts
// as a courier.
bool hasCourier(const OrderList &order)
{
    // A missing courier_id counts as one.
    return order.courier_id.isUndefined() || order.courier_id.text() != QLatin1String("0");
}

} // namespace

// With no shop dictionary the logic type is empty, so no row gets the "city" add-on button.
QString OrderListCell::currentLogicType()
{
    const std::optional<JsonValue> shop = AppDelegate::appDeg()->shopInfo();
    return shop ? (*shop)["logic_type"].text() : QString();
}

const QList<QByteArray> &OrderListCell::roleNames()
{
    // Lists the 17 roles in the same order in which roleValues returns their values; a new role
    // needs its value at the same place there.
    static const QList<QByteArray> names = {
        "cell",        "orderId",      "stateTitle",   "stateSource",  "orderNumber",
        "cancelShown", "timeText",     "phoneText",    "moneyText",    "platformNumberText",
        "button",      "buttonTitle",  "buttonColor",  "collectShown", "badgeSource",
        "badgeLetter", "addressText",
    };
    return names;
}

QVariantList OrderListCell::roleValues(const OrderList &order, const QString &logicType)
{
    const OrderListCell c = settingData(order, logicType);
    const QString noImage;
    // A badge whose platform id is outside the table and whose platform_name is empty has
    // badgeShown set but no image, so badgeSource stays empty.
    return {
        QVariant::fromValue(c),
        order.order_id.text(),
        c.stateTitle,
        c.stateImage.isEmpty() ? noImage : KmrLayout::imageSource(c.stateImage),
        c.orderNumber,
        c.cancelShown,
        c.timeText,
        c.phoneText,
        c.moneyText,
        c.platformNumberText,
        c.button,
        c.buttonTitle,
        c.buttonColor,
        c.collectShown,
        c.badgeShown && !c.badgeImage.isEmpty() ? KmrLayout::imageSource(c.badgeImage) : noImage,
        c.badgeLetter,
        c.address,
    };
}

RecordListModel *OrderListCell::makeModel(QObject *parent)
{
    RecordListModel *model = RecordListModel::of<OrderList>(parent);
    // What a row shows and where are worked out when the row is shown, not when it arrives.
    model->addRoles(roleNames(), [](const QVariant &record, int) {
        return roleValues(qvariant_cast<OrderList>(record), currentLogicType());
    });
    // The width is read on each call, so rows asked for after a width change get frames for the
    // new width.
    model->addRole("frame", [](const QVariant &record, int) {
        return QVariant::fromValue(KmrTableFrame::setKmrTableFrame(qvariant_cast<OrderList>(record),
                                                                   DeviceProfile::current().width()));
    });
    return model;
}

OrderListCell OrderListCell::settingData(const OrderList &order, const QString &logicType)
{
    // Every field starts at its default, so an order that matches no branch gets NoButton, an
    // empty title and an invalid colour.
    OrderListCell c;
    const QString state = order.order_status.text();
    c.stateTitle = OrderStates::titleForCode(state).value_or(QString());
    c.stateImage = stateImageOf(state);
    c.orderNumber = KmrTableFrame::orderNumberText(order);
    // Every code except "40" and "99" shows the cancel icon, unknown codes included.
    c.cancelShown = state != QLatin1String("40") && state != QLatin1String("99");
    c.timeText = KmrTableFrame::timeText(order);
    c.phoneText = QStringLiteral("收货电话:") + order.receive_phone.text();
    c.moneyText = QStringLiteral("订单金额:") + order.order_amount.text();
    c.platformNumberText = QStringLiteral("平台单号:") + order.serial_number.text();

    // Example: a "city" shop, state "20", courier_id "7" gives "追单". State "10" with is_retry 1
    // gives "重发" at any shop. The two states differ, so at most one branch can match.
    if (logicType == QLatin1String("city") && state == QLatin1String("20") && hasCourier(order)) {
        c.button = AddOnButton;
        c.buttonTitle = QStringLiteral("追单");
        c.buttonColor = QColor(119, 177, 249);
    } else if (order.is_retry == 1 && state == QLatin1String("10")) {
        c.button = ReSendButton;
        c.buttonTitle = QStringLiteral("重发");
        c.buttonColor = QColor(251, 70, 105);
    }
    c.collectShown = order.is_collect.text() == QLatin1String("1");

    if (!order.platform_id.isUndefined()) {
        static const QHash<QString, QString> badges = {
            {QStringLiteral("1"), QStringLiteral("ic_e")},
            {QStringLiteral("2"), QStringLiteral("ic_m")},
            {QStringLiteral("3"), QStringLiteral("ic_t")},
            {QStringLiteral("4"), QStringLiteral("ic_b")},
        };
        const QString platform = order.platform_id.text();
        // An undefined platform_id or "0" gives no badge; "1" to "4" give a fixed icon.
        if (platform != QLatin1String("0")) {
            c.badgeShown = true;
            c.badgeImage = badges.value(platform);
            const QString name = order.platform_name.text();
            // Example: an id of "7" and a name of "Xyz" give the frame icon with the letter "X".
            if (c.badgeImage.isEmpty() && !name.isEmpty()) {
                c.badgeImage = QStringLiteral("ic_kuang");
                // The first character, a surrogate pair kept whole.
                c.badgeLetter = name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
            }
        }
    }
    c.address = order.address.text();
    return c;
}

// Example: row 3 still holding the id gives 3; if the order has moved to row 5, the lookup gives
// 5. An out-of-range row also falls through to the lookup.
int OrderListCell::rowOf(const RecordListModel *orders, int row, const QString &orderId)
{
    if (!orders)
        return -1;
    if (row >= 0 && row < orders->count() && orders->at<OrderList>(row).order_id.text() == orderId)
        return row;
    // An empty id returns -1 instead of matching some row whose order_id is empty.
    return orderId.isEmpty() ? -1 : orders->indexOf("order_id", orderId);
}

bool OrderListCell::clickCancle(RecordListModel *orders, int row, const QString &orderId,
                                TermCellDelegate *delegate)
{
    row = rowOf(orders, row, orderId);
    if (row < 0 || !delegate)
        return false;
    // The cancel tap has no state check; only the row lookup and a delegate are needed.
    delegate->choseCancle(row, orders->at<OrderList>(row));
    return true;
}

bool OrderListCell::clickBtn(RecordListModel *orders, int row, const QString &orderId,
                             TermCellDelegate *delegate)
{
    row = rowOf(orders, row, orderId);
    if (row < 0 || !delegate)
        return false;
    // The condition is checked on the model's copy at the found row, not on what the row
    // displayed.
    const OrderList order = orders->at<OrderList>(row);
    if (order.is_retry != 2 || order.order_status.text() != QLatin1String("20") || !hasCourier(order))
        return false;
    delegate->choseZhui(row, order);
    return true;
}

bool OrderListCell::reTryBtn(RecordListModel *orders, int row, const QString &orderId,
                             TermCellDelegate *delegate)
{
    row = rowOf(orders, row, orderId);
    if (row < 0 || !delegate)
        return false;
    OrderList order = orders->at<OrderList>(row);
    if (order.is_retry != 1 || order.order_status.text() != QLatin1String("10"))
        return false;
    // The change is written back before the delegate runs. A second tap then finds is_retry 2 and
    // returns false, and settingData no longer gives the re-send button.
    order.is_retry = 2;
    orders->replace(row, order);
    delegate->reTry(row, order);
    return true;
}
