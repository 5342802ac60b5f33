#include "kmrtableframe.h"

#include "nsutil.h"

#include <QGuiApplication>
#include <QHash>
#include <QTextLayout>

namespace {

struct MeasureKey
{
    QString text;
    qreal fontSize;
    QSizeF maxSize;
    bool operator==(const MeasureKey &) const = default;
};

size_t qHash(const MeasureKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.fontSize, key.maxSize.width(), key.maxSize.height());
}

} // namespace

QSizeF KmrTableFrame::systemMeasure(const QString &text, qreal fontSize, const QSizeF &maxSize)
{
    // Lines wrap at words as the font lays them out, but stand LineSpacing apart whatever font
    // draws the characters: the fixed-height rows and headers leave room for lines that far apart,
    // and the Chinese fallback fonts have taller line boxes than that.
    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, qRound(fontSize)));
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    int lines = 0;
    qreal width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxSize.width());
        width = qMax(width, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    const qreal lineHeight = fontSize * LineSpacing;
    return QSizeF(qMin(width, maxSize.width()), qMin(qMax(lines, 1) * lineHeight, maxSize.height()));
}

QString KmrTableFrame::orderNumberText(const OrderList &order)
{
    return QStringLiteral("订单号:") + NSUtil::getOrder_Sn(order.order_sn.text()).value_or(QString());
}

QString KmrTableFrame::timeText(const OrderList &order)
{
    return QStringLiteral("下单时间:") + order.create_time.text();
}

KmrTableFrame KmrTableFrame::setKmrTableFrame(const OrderList &order, qreal w)
{
    // Most texts are measured once: the shop's rows repeat their addresses, and a row scrolled back
    // onto the screen measures its texts again. The cache is bounded; it starts over when full.
    static QHash<MeasureKey, QSizeF> measured;
    constexpr qsizetype MeasuredLimit = 4096;
    return setKmrTableFrame(order, w, [](const QString &text, qreal fontSize, const QSizeF &maxSize) {
        const MeasureKey key{text, fontSize, maxSize};
        if (const auto known = measured.constFind(key); known != measured.cend())
            return *known;
        if (measured.size() >= MeasuredLimit)
            measured.clear();
        const QSizeF size = systemMeasure(text, fontSize, maxSize);
        measured.insert(key, size);
        return size;
    });
}

KmrTableFrame KmrTableFrame::sharedFrame(qreal w, const TextMeasurer &measure)
{
    const qreal r = w - 64;
    KmrTableFrame f;
    f.leftView = QRectF(0, 0, 63, 148);
    f.leftImageView = QRectF(18.5, 33, 26, 51);
    // The state title takes the size of the longest title, whatever the state.
    const QSizeF title = measure(QStringLiteral("待取单"), 12, QSizeF(63, Unbounded));
    f.leftLabelView = QRectF(14.5, 33 + 51 + 5, title.width(), title.height());
    f.rightTopView = QRectF(64, 0, r, 148);
    f.bottomView = QRectF(0, 149, w, 33);
    f.bottomImageView = QRectF(17, 10, 10, 13);
    return f;
}

KmrTableFrame KmrTableFrame::setKmrTableFrame(const OrderList &order, qreal w, const TextMeasurer &measure)
{
    const qreal r = w - 64;
    KmrTableFrame f = sharedFrame(w, measure);
    const QSizeF number = measure(orderNumberText(order), 14, QSizeF(r, Unbounded));
    f.rightLabelView = QRectF(9, 11, number.width(), number.height());
    const qreal cancelWidth = CancelIconWidth + 32;
    f.rightImagelView = QRectF(r - cancelWidth, 0, cancelWidth, number.height() + 22);
    f.xian = QRectF(0, number.height() + 22, r, 0.5);

    // The four text lines share the size measured for the time line.
    const qreal top = number.height() + 33;
    const QSizeF line = measure(timeText(order), 12, QSizeF(r, Unbounded));
    const qreal step = line.height() + 10;
    f.labelTimeView = QRectF(9, top, line.width(), line.height());
    f.labelPhoneView = QRectF(9, top + step, line.width(), line.height());
    f.labelMoneyView = QRectF(9, top + 2 * step, line.width(), line.height());
    f.labelIDView = QRectF(9, top + 3 * step, line.width(), line.height());
    f.platView = QRectF(r - 29, top, 13, 13);
    f.isDaiView = QRectF(r - 47, top, 13, 13);
    f.zhuiBtnView = QRectF(r - 56, f.labelIDView.y() - 10, 40, 24);

    const QSizeF address = measure(order.address.text(), 13, QSizeF(r, Unbounded));
    f.bottomLabelView = QRectF(32, (33 - address.height()) / 2, address.width(), address.height());
    return f;
}
