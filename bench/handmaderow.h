/*
 * Converts order records into display rows for a list view and supplies the QML row that draws
 * them. append() runs rowOf() once per order, turning each record into finished strings and a few
 * flags stored in m_rows, so data() only looks values up by role. The roles run in one unbroken
 * block from Qt::UserRole, which lets Row::texts be indexed by role - OrderId. The names in
 * roleNames() must match the required properties in handMadeRowQml(), since the view binds them by
 * name. The shop type passed to the constructor is fixed for the model's life and affects only the
 * button choice.
 */
#pragma once

// The yardstick of the order list bench: the order row as one would write it by hand for one phone
// width (375 points) and one-line texts, over a plain list model that keeps each row's texts. It shows
// the same items, texts and pictures as the client's row (tests/qml checks that the two render alike).

#include "records.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <array>

class HandMadeOrderModel : public QAbstractListModel
{
public:
    // RoleCount is an end marker and not a role; a new role must go before it, and it also needs
    // an entry in roleNames() and a required property in the QML.
    enum Role
    {
        OrderId = Qt::UserRole,
        StateTitle,
        StateSource,
        OrderNumber,
        CancelShown,
        TimeText,
        PhoneText,
        MoneyText,
        NumberText,
        Button,
        ButtonTitle,
        ButtonColor,
        CollectShown,
        BadgeSource,
        BadgeLetter,
        Address,
        RoleCount
    };

    // The shop's logic type decides the add-on button, as in the client.
    explicit HandMadeOrderModel(bool cityShop) : m_city(cityShop) {}

    // New rows are announced as positions size..size+count-1. For example, with 3 rows present,
    // appending 2 orders announces rows 3 to 4.
    void append(const QList<OrderList> &orders)
    {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + orders.size()) - 1);
        for (const OrderList &order : orders)
            m_rows.append(rowOf(order));
        endInsertRows();
    }
    // A reset lets views drop every delegate at once instead of removing rows one by one.
    void clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

    // The list is flat, so an index with a valid parent has no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The range check also keeps the default branch's texts index within the array.
        if (!index.isValid() || role < OrderId || role >= RoleCount)
            return QVariant();
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case CancelShown:
            return row.cancel;
        case Button:
            return row.button;
        case ButtonColor:
            // Button 1 (追单) is blue and button 2 (重发) is red; rows with button 0 also get red, but
            // the QML hides the button for them.
            return row.button == 1 ? QColor(119, 177, 249) : QColor(251, 70, 105);
        case CollectShown:
            return row.collect;
        default:
            // Any other role is a text. For example, TimeText is Qt::UserRole + 5, so it reads
            // texts[5].
            return row.texts.at(role - OrderId);
        }
    }
    // NumberText and Address are published as "platformNumberText" and "addressText", matching the
    // QML property names rather than the enum names.
    QHash<int, QByteArray> roleNames() const override
    {
        return {{OrderId, "orderId"},         {StateTitle, "stateTitle"},     {StateSource, "stateSource"},
                {OrderNumber, "orderNumber"}, {CancelShown, "cancelShown"},   {TimeText, "timeText"},
                {PhoneText, "phoneText"},     {MoneyText, "moneyText"},       {NumberText, "platformNumberText"},
                {Button, "button"},           {ButtonTitle, "buttonTitle"},   {ButtonColor, "buttonColor"},
                {CollectShown, "collectShown"}, {BadgeSource, "badgeSource"}, {BadgeLetter, "badgeLetter"},
                {Address, "addressText"}};
    }

private:
    struct Row
    {
        // There are 16 slots, one per role from OrderId to Address. The flag roles' slots are
        // never written.
        std::array<QString, RoleCount - OrderId> texts; // by role; the flags' places stay empty
        bool cancel = false;
        bool collect = false;
        int button = 0;
    };

    Row rowOf(const OrderList &o) const
    {
        Row row;
        // The lambda returns a reference, so assigning through it writes straight into row.
        auto text = [&row](Role role) -> QString & { return row.texts[role - OrderId]; };
        const QString state = o.order_status.text();
        // codes, titles and icons are parallel lists. A status not in codes leaves the title and
        // icon empty, and 40 and 99 share one icon.
        static const QStringList codes = {"10", "20", "30", "40", "99"};
        static const QStringList titles = {"待取单", "待配送", "配送中", "已完成", "已取消"};
        static const QStringList icons = {"ic_dqd", "ic_dps", "ic_psz", "ic_ywc", "ic_ywc"};
        const qsizetype s = codes.indexOf(state);
        text(OrderId) = o.order_id.text();
        if (s >= 0) {
            text(StateTitle) = titles.at(s);
            text(StateSource) = QStringLiteral("image://artwork/") + icons.at(s);
        }
        QString sn = o.order_sn.text();
        // Each insert shifts the later characters, so the positions count the spaces already
        // added. "1234567890123456" becomes "1234 5678 9012 3456", while "123456" becomes only
        // "1234 56".
        for (qsizetype at : {4, 9, 14}) // the first three groups of four
            if (sn.size() > at)
                sn.insert(at, QLatin1Char(' '));
        text(OrderNumber) = QStringLiteral("订单号:") + sn;
        // The cancel icon shows for every status except 40 and 99, including unknown ones.
        row.cancel = state != QLatin1String("40") && state != QLatin1String("99");
        text(TimeText) = QStringLiteral("下单时间:") + o.create_time.text();
        text(PhoneText) = QStringLiteral("收货电话:") + o.receive_phone.text();
        text(MoneyText) = QStringLiteral("订单金额:") + o.order_amount.text();
        text(NumberText) = QStringLiteral("平台单号:") + o.serial_number.text();
        // A courier counts as present when courier_id is missing or is anything other than "0".
        const bool courier = o.courier_id.isUndefined() || o.courier_id.text() != QLatin1String("0");
        // The city branch is checked first, so a city shop at status 20 with a courier always gets
        // 追单. 重发 needs is_retry equal to 1 at status 10.
        if (m_city && state == QLatin1String("20") && courier) {
            row.button = 1;
            text(ButtonTitle) = QStringLiteral("追单");
        } else if (o.is_retry == 1 && state == QLatin1String("10")) {
            row.button = 2;
            text(ButtonTitle) = QStringLiteral("重发");
        }
        row.collect = o.is_collect.text() == QLatin1String("1");
        const QString platform = o.platform_id.text();
        static const QStringList badges = {"", "ic_e", "ic_m", "ic_t", "ic_b"};
        // Only a one-character id gives a digit. An id like "12", or a non-digit character, yields
        // -1 and falls to the name branch.
        const int p = platform.size() == 1 ? platform.at(0).digitValue() : -1;
        // Platform 0 or a missing id shows no badge. Ids 1 to 4 use fixed pictures. Any other id
        // shows a frame with the first character of platform_name, or nothing if the name is
        // empty.
        if (!o.platform_id.isUndefined() && p != 0) {
            if (p > 0 && p <= 4) {
                text(BadgeSource) = QStringLiteral("image://artwork/") + badges.at(p);
            } else if (const QString name = o.platform_name.text(); !name.isEmpty()) {
                text(BadgeSource) = QStringLiteral("image://artwork/ic_kuang");
                // A high surrogate starts a two-unit character, so two units are taken to avoid
                // splitting it.
                text(BadgeLetter) = name.left(name.at(0).isHighSurrogate() ? 2 : 1);
            }
        }
        text(Address) = o.address.text();
        return row;
    }

    // Set only by the constructor and read by rowOf() for rows appended later.
    bool m_city;
    QList<Row> m_rows;
};

// The hand-made row: a 375-point row whose texts each fit one line.
inline const char *handMadeRowQml()
{
    // The layout uses fixed coordinates: a 63-point status column beside a 311-point detail block,
    // with a 33-point address strip below. Each required property is filled from the role of the
    // same name, and index comes from the view. The click handlers only log, and the badge and
    // button are hidden when their role is empty or 0.
    return R"(
import QtQuick
Item {
    id: row
    required property int index
    required property string orderId
    required property string stateTitle
    required property string stateSource
    required property string orderNumber
    required property bool cancelShown
    required property string timeText
    required property string phoneText
    required property string moneyText
    required property string platformNumberText
    required property int button
    required property string buttonTitle
    required property color buttonColor
    required property bool collectShown
    required property string badgeSource
    required property string badgeLetter
    required property string addressText
    width: 375
    height: 187
    Rectangle { anchors.fill: parent; color: "#e5e6e7" }
    MouseArea { anchors.fill: parent; onClicked: console.log(row.orderId) }
    Rectangle {
        width: 63; height: 148; color: "white"
        Image { x: 18.5; y: 33; width: 26; height: 51; source: row.stateSource; sourceSize.width: 52; sourceSize.height: 102 }
        Text { x: 14.5; y: 89; height: 14.4; verticalAlignment: Text.AlignVCenter; text: row.stateTitle; font.pixelSize: 12; color: "#333333"; textFormat: Text.PlainText }
    }
    Rectangle {
        x: 64; width: 311; height: 148; color: "white"
        Text { x: 9; y: 11; height: 16.8; verticalAlignment: Text.AlignVCenter; text: row.orderNumber; font.pixelSize: 14; color: "#1c1c2b"; textFormat: Text.PlainText }
        Item {
            x: 263; width: 48; height: 38.8; visible: row.cancelShown
            Image { x: 16; y: 11.4; width: 16; height: 16; source: "image://artwork/ic_quxiao"; sourceSize.width: 32; sourceSize.height: 32 }
            MouseArea { anchors.fill: parent; onClicked: console.log(row.index) }
        }
        Image { y: 38.8; width: 311; height: 1; source: "image://artwork/line_x"; fillMode: Image.Stretch }
        Text { x: 9; y: 49.8; height: 14.4; verticalAlignment: Text.AlignVCenter; text: row.timeText; font.pixelSize: 12; color: "#808080"; textFormat: Text.PlainText }
        Text { x: 9; y: 74.2; height: 14.4; verticalAlignment: Text.AlignVCenter; text: row.phoneText; font.pixelSize: 12; color: "#808080"; textFormat: Text.PlainText }
        Text { x: 9; y: 98.6; height: 14.4; verticalAlignment: Text.AlignVCenter; text: row.moneyText; font.pixelSize: 12; color: "#808080"; textFormat: Text.PlainText }
        Text { x: 9; y: 123; height: 14.4; verticalAlignment: Text.AlignVCenter; text: row.platformNumberText; font.pixelSize: 12; color: "#808080"; textFormat: Text.PlainText }
        Image { x: 264; y: 49.8; width: 13; height: 13; visible: row.collectShown; source: "image://artwork/ic_d"; sourceSize.width: 26; sourceSize.height: 26 }
        Image {
            x: 282; y: 49.8; width: 13; height: 13; visible: row.badgeSource !== ""
            source: row.badgeSource; sourceSize.width: 26; sourceSize.height: 26
            Text { anchors.centerIn: parent; text: row.badgeLetter; font.pixelSize: 9; color: "#20a7e3"; textFormat: Text.PlainText }
        }
        Rectangle {
            x: 255; y: 113; width: 40; height: 24; radius: 6; visible: row.button !== 0; color: row.buttonColor
            Text { anchors.centerIn: parent; text: row.buttonTitle; font.pixelSize: 10; color: "white"; textFormat: Text.PlainText }
            MouseArea { anchors.fill: parent; onClicked: console.log(row.index) }
        }
    }
    Rectangle {
        y: 149; width: 375; height: 33; color: "white"
        Image { x: 17; y: 10; width: 10; height: 13; source: "image://artwork/ic_shdz"; sourceSize.width: 20; sourceSize.height: 26 }
        Text { x: 32; y: 8.7; height: 15.6; verticalAlignment: Text.AlignVCenter; text: row.addressText; font.pixelSize: 13; color: "#808080"; textFormat: Text.PlainText }
    }
}
)";
}
