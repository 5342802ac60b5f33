#pragma once

#include "records.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

class RecordListModel;

// What a list that shows order rows does with its rows' buttons. Each call names the row the button
// sits in and the order the row showed; a list acts on the order by its order_id, so a row that has
// moved or gone meanwhile reaches no other order.
class TermCellDelegate
{
public:
    virtual ~TermCellDelegate() = default;
    // The cancel icon: open the cancel screen for the order.
    virtual void choseCancle(int row, const OrderList &order) = 0;
    // The add-on order button.
    virtual void choseZhui(int row, const OrderList &order) = 0;
    // The re-send button; the row has already hidden its button (is_retry is 2 in the model).
    virtual void reTry(int row, const OrderList &order) = 0;
};

// What one order row shows, decided from the order and the shop's logic type: the state's title and
// icon, the order number and the four text lines, the cancel icon, the action button ("追单" or
// "重发"), the collect-on-delivery mark and the platform badge. A row filled again for another order
// shows nothing left from the earlier one, since all of it comes from the order.
class OrderListCell
{
    Q_GADGET
    QML_VALUE_TYPE(orderListCell)
    Q_PROPERTY(QString stateTitle MEMBER stateTitle)
    Q_PROPERTY(QString stateImage MEMBER stateImage)
    Q_PROPERTY(QString orderNumber MEMBER orderNumber)
    Q_PROPERTY(bool cancelShown MEMBER cancelShown)
    Q_PROPERTY(QString timeText MEMBER timeText)
    Q_PROPERTY(QString phoneText MEMBER phoneText)
    Q_PROPERTY(QString moneyText MEMBER moneyText)
    Q_PROPERTY(QString platformNumberText MEMBER platformNumberText)
    Q_PROPERTY(int button MEMBER button)
    Q_PROPERTY(QString buttonTitle MEMBER buttonTitle)
    Q_PROPERTY(QColor buttonColor MEMBER buttonColor)
    Q_PROPERTY(bool collectShown MEMBER collectShown)
    Q_PROPERTY(bool badgeShown MEMBER badgeShown)
    Q_PROPERTY(QString badgeImage MEMBER badgeImage)
    Q_PROPERTY(QString badgeLetter MEMBER badgeLetter)
    Q_PROPERTY(QString address MEMBER address)

public:
    // Every row is this high; the address band ends at 182.
    static constexpr qreal RowHeight = 187;

    enum Button
    {
        NoButton = 0,
        AddOnButton = 1, // "追单"
        ReSendButton = 2 // "重发"
    };
    Q_ENUM(Button)

    // The row for an order at a shop of that logic type ("city" offers add-on orders).
    static OrderListCell settingData(const OrderList &order, const QString &logicType);
    // The logic type of the shop dictionary the application keeps.
    static QString currentLogicType();
    // A model of orders whose rows also have the roles "cell" (this), each of the row's texts, flags
    // and pictures on its own (roleNames(): "orderId", "stateTitle", "stateSource" as an image
    // address, ..., "addressText") and "frame" (KmrTableFrame for the device's width), as every order
    // list shows them.
    static RecordListModel *makeModel(QObject *parent = nullptr);
    // The roles a row of the order model has besides its fields and "frame", and their values for
    // an order.
    static const QList<QByteArray> &roleNames();
    static QVariantList roleValues(const OrderList &order, const QString &logicType);

    // The row that holds the order now: the given row while it still holds it, else the row the
    // order has moved to; -1 when the list no longer has it.
    static int rowOf(const RecordListModel *orders, int row, const QString &orderId);

    // The taps, each checking its condition again on the order the model holds at the row (which
    // must still be the order the row showed). Each answers whether the delegate was called.
    // The cancel icon: always.
    static bool clickCancle(RecordListModel *orders, int row, const QString &orderId,
                            TermCellDelegate *delegate);
    // "追单": only for a "20" order with a courier whose is_retry is 2.
    static bool clickBtn(RecordListModel *orders, int row, const QString &orderId,
                         TermCellDelegate *delegate);
    // "重发": only for a "10" order whose is_retry is 1; sets is_retry to 2 in the model first, which
    // hides the button, so the row sends one re-send.
    static bool reTryBtn(RecordListModel *orders, int row, const QString &orderId,
                         TermCellDelegate *delegate);

    QString stateTitle;
    QString stateImage;
    QString orderNumber;
    bool cancelShown = false;
    QString timeText;
    QString phoneText;
    QString moneyText;
    QString platformNumberText;
    int button = NoButton;
    QString buttonTitle;
    QColor buttonColor;
    bool collectShown = false;
    bool badgeShown = false;
    QString badgeImage;
    QString badgeLetter;
    QString address;

    bool operator==(const OrderListCell &) const = default;

private:
};

Q_DECLARE_METATYPE(OrderListCell)
