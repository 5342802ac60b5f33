#pragma once

#include "kmrbasecontroller.h"
#include "kmrtableframe.h"
#include "records.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

struct DeviceProfile;

// The detail's header: the state, the order number, time, collect flag, amount and, for platform
// orders, the platform lines; each line at the size its text measures, 10 points under the last.
class OrderInfoTopView
{
    Q_GADGET
    QML_VALUE_TYPE(orderInfoTopView)
    Q_PROPERTY(QString statusTitle MEMBER statusTitle)
    Q_PROPERTY(QString statusImage MEMBER statusImage)
    Q_PROPERTY(QString orderId MEMBER orderId)
    Q_PROPERTY(qreal orderIdFontSize MEMBER orderIdFontSize)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString collect MEMBER collect)
    Q_PROPERTY(QString money MEMBER money)
    Q_PROPERTY(bool platformShown MEMBER platformShown)
    Q_PROPERTY(QString plat MEMBER plat)
    Q_PROPERTY(QString platId MEMBER platId)
    Q_PROPERTY(qreal height MEMBER height)
    Q_PROPERTY(QRectF imageStatu MEMBER imageStatu)
    Q_PROPERTY(QRectF orderStatu MEMBER orderStatu)
    Q_PROPERTY(QRectF orderIdFrame MEMBER orderIdFrame)
    Q_PROPERTY(QRectF line MEMBER line)
    Q_PROPERTY(QRectF timeFrame MEMBER timeFrame)
    Q_PROPERTY(QRectF collectFrame MEMBER collectFrame)
    Q_PROPERTY(QRectF moneyFrame MEMBER moneyFrame)
    Q_PROPERTY(QRectF platFrame MEMBER platFrame)
    Q_PROPERTY(QRectF platIdFrame MEMBER platIdFrame)

public:
    // The header for the order, w wide, on the device; the platform lines when platformShown.
    static OrderInfoTopView make(const OrderList &order, qreal w, bool platformShown,
                                 const DeviceProfile &device, const KmrTableFrame::TextMeasurer &measure);

    QString statusTitle;
    QString statusImage;
    QString orderId;
    qreal orderIdFontSize = 16;
    QString time;
    QString collect;
    QString money;
    bool platformShown = false;
    QString plat;
    QString platId;
    qreal height = 130;
    QRectF imageStatu;
    QRectF orderStatu;
    QRectF orderIdFrame; // in the right column
    QRectF line;
    QRectF timeFrame;
    QRectF collectFrame;
    QRectF moneyFrame;
    QRectF platFrame;
    QRectF platIdFrame;

    bool operator==(const OrderInfoTopView &) const = default;
};

// The receiver block: phone (with the dial button), name, address and remark.
class OrderInfoMiddleView
{
    Q_GADGET
    QML_VALUE_TYPE(orderInfoMiddleView)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    Q_PROPERTY(qreal sHeight MEMBER sHeight)

public:
    static OrderInfoMiddleView make(const OrderList &order, const KmrTableFrame::TextMeasurer &measure);

    QString phone;
    QString name;
    QString address;
    QString mark;
    qreal lineHeight = 0; // h: the height of the phone text
    qreal sHeight = 0;    // the phone and name band: 2h + 30, also the dial button's side

    bool operator==(const OrderInfoMiddleView &) const = default;
};

// One step of the delivery track.
class OrderTrackStep
{
    Q_GADGET
    QML_VALUE_TYPE(orderTrackStep)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QStringList lines MEMBER lines)
    Q_PROPERTY(qreal y MEMBER y)
    Q_PROPERTY(qreal height MEMBER height)
    Q_PROPERTY(QRectF titleFrame MEMBER titleFrame)

public:
    QString title;
    QColor color;
    QStringList lines; // two or three
    qreal y = 0;
    qreal height = 0;
    QRectF titleFrame; // in the left cell

    bool operator==(const OrderTrackStep &) const = default;
};

// The delivery track "订单轨迹": a 34-point band, then one step for each time of the order that is set,
// each 1 point under the last.
class OrderInfoBottomView
{
    Q_GADGET
    QML_VALUE_TYPE(orderInfoBottomView)
    Q_PROPERTY(QVariantList steps READ stepList)
    Q_PROPERTY(qreal height MEMBER height)

public:
    static OrderInfoBottomView make(const OrderList &order, qreal w,
                                    const KmrTableFrame::TextMeasurer &measure);

    QVariantList stepList() const;

    QList<OrderTrackStep> steps;
    qreal height = 34;

    bool operator==(const OrderInfoBottomView &) const = default;
};

// Where the three views stand in the scroll view, and its content height.
class OrderInfoFrames
{
    Q_GADGET
    QML_VALUE_TYPE(orderInfoFrames)
    Q_PROPERTY(QRectF topView MEMBER topView)
    Q_PROPERTY(QRectF middleView MEMBER middleView)
    Q_PROPERTY(QRectF bottomView MEMBER bottomView)
    Q_PROPERTY(qreal contentHeight MEMBER contentHeight)

public:
    QRectF topView;
    QRectF middleView; // empty without a receiver block
    QRectF bottomView;
    qreal contentHeight = 0;

    bool operator==(const OrderInfoFrames &) const = default;
};

// The order detail ("订单详情"): asks the service for the order again and shows its header, the
// receiver block with dialling, and the delivery track. It changes nothing; a failed request leaves
// it empty under its title.
class OrderInfoPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderList orderInfo READ orderInfo WRITE setOrderInfo NOTIFY orderInfoChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY contentChanged)
    Q_PROPERTY(OrderInfoTopView topView READ topView NOTIFY contentChanged)
    Q_PROPERTY(bool middleShown READ middleShown NOTIFY contentChanged)
    Q_PROPERTY(OrderInfoMiddleView middleView READ middleView NOTIFY contentChanged)
    Q_PROPERTY(OrderInfoBottomView bottomView READ bottomView NOTIFY contentChanged)
    Q_PROPERTY(OrderInfoFrames frames READ frames NOTIFY contentChanged)

public:
    explicit OrderInfoPage(QObject *parent = nullptr);
    ~OrderInfoPage() override;

    // Whether the order has platform lines, and a receiver block.
    static bool showsPlatform(const OrderList &order);
    static bool showsReceiver(const OrderList &order);
    // The frames of the three views for the order on a screen w wide, the track fitted to its height.
    static OrderInfoFrames framesFor(const OrderList &order, qreal w, qreal trackHeight);

    OrderList orderInfo() const { return m_orderInfo; }
    void setOrderInfo(const OrderList &order);
    bool loaded() const { return m_loaded; }
    OrderInfoTopView topView() const { return m_top; }
    bool middleShown() const { return m_middleShown; }
    OrderInfoMiddleView middleView() const { return m_middle; }
    OrderInfoBottomView bottomView() const { return m_bottom; }
    OrderInfoFrames frames() const { return m_frames; }
    // The number the dial button calls.
    QString phoneNum() const { return m_phoneNum; }

    // Title, then "order.get" for the order.
    void viewDidLoad() override;
    // The dial button: the receiver's phone through the platform's dialer, when it is a phone number.
    Q_INVOKABLE bool clickDia();

    void opSuccess(const QVariant &result) override;

signals:
    void orderInfoChanged();
    void contentChanged();

private:
    OrderList m_orderInfo;
    bool m_loaded = false;
    OrderInfoTopView m_top;
    bool m_middleShown = false;
    OrderInfoMiddleView m_middle;
    OrderInfoBottomView m_bottom;
    OrderInfoFrames m_frames;
    QString m_phoneNum;
};
