#pragma once

#include "records.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Where the parts of one order row stand: seventeen rectangles worked out from the order's texts and
// the list's width before the row is shown. The row is OrderListCell::RowHeight high; the address
// band ends at 182, the 5 points under it separate the rows.
class KmrTableFrame
{
    Q_GADGET
    QML_VALUE_TYPE(kmrTableFrame)
    Q_PROPERTY(QRectF leftView MEMBER leftView)
    Q_PROPERTY(QRectF leftImageView MEMBER leftImageView)
    Q_PROPERTY(QRectF leftLabelView MEMBER leftLabelView)
    Q_PROPERTY(QRectF rightTopView MEMBER rightTopView)
    Q_PROPERTY(QRectF rightLabelView MEMBER rightLabelView)
    Q_PROPERTY(QRectF rightImagelView MEMBER rightImagelView)
    Q_PROPERTY(QRectF xian MEMBER xian)
    Q_PROPERTY(QRectF labelTimeView MEMBER labelTimeView)
    Q_PROPERTY(QRectF labelPhoneView MEMBER labelPhoneView)
    Q_PROPERTY(QRectF labelMoneyView MEMBER labelMoneyView)
    Q_PROPERTY(QRectF labelIDView MEMBER labelIDView)
    Q_PROPERTY(QRectF isDaiView MEMBER isDaiView)
    Q_PROPERTY(QRectF platView MEMBER platView)
    Q_PROPERTY(QRectF zhuiBtnView MEMBER zhuiBtnView)
    Q_PROPERTY(QRectF bottomView MEMBER bottomView)
    Q_PROPERTY(QRectF bottomImageView MEMBER bottomImageView)
    Q_PROPERTY(QRectF bottomLabelView MEMBER bottomLabelView)

public:
    // The size of a text in the system font of that size, laid out as wrapped lines within the
    // maximum size. The real one measures with the font; tests give their own.
    using TextMeasurer = std::function<QSizeF(const QString &text, qreal fontSize, const QSizeF &maxSize)>;

    // The width of the cancel icon's artwork ("ic_quxiao"); the cancel button is 32 points wider.
    static constexpr qreal CancelIconWidth = 16;
    // How far apart the system font's lines stand, in ems of its size.
    static constexpr qreal LineSpacing = 1.2;
    // The unbounded height of a measure (the largest single-precision float).
    static constexpr qreal Unbounded = 3.40282347e38;

    // The rectangles for the order in a row of width w.
    static KmrTableFrame setKmrTableFrame(const OrderList &order, qreal w, const TextMeasurer &measure);
    // The same measured with the system font, each distinct text once.
    static KmrTableFrame setKmrTableFrame(const OrderList &order, qreal w);
    // The rectangles that do not depend on the order's texts (the others are empty).
    static KmrTableFrame sharedFrame(qreal w, const TextMeasurer &measure);
    // Measures with the system font: the width as the text lays out, LineSpacing ems a line.
    static QSizeF systemMeasure(const QString &text, qreal fontSize, const QSizeF &maxSize);

    // The texts the row measures (and shows) for an order.
    static QString orderNumberText(const OrderList &order); // "订单号:%@", grouped in fours
    static QString timeText(const OrderList &order);        // "下单时间:%@"

    QRectF leftView;
    QRectF leftImageView;
    QRectF leftLabelView;
    QRectF rightTopView;
    QRectF rightLabelView;
    QRectF rightImagelView;
    QRectF xian;
    QRectF labelTimeView;
    QRectF labelPhoneView;
    QRectF labelMoneyView;
    QRectF labelIDView;
    QRectF isDaiView;
    QRectF platView;
    QRectF zhuiBtnView;
    QRectF bottomView;
    QRectF bottomImageView;
    QRectF bottomLabelView;

    bool operator==(const KmrTableFrame &) const = default;
};

Q_DECLARE_METATYPE(KmrTableFrame)
