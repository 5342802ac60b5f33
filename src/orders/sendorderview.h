#pragma once

#include "kmruiview.h"
#include "records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the batch view and the platform strip report to the send tab.
class SendClickDelegate
{
public:
    virtual ~SendClickDelegate() = default;
    // "发单": send the rows.
    virtual void SendClick() = 0;
};

class PlatDelegate
{
public:
    virtual ~PlatDelegate() = default;
    // A platform of the strip was chosen (or the strip was rebuilt and chose again).
    virtual void whichOnePlat(const JsonValue &platformId) = 0;
};

// One row of the batch: the platform's order number and the amount, as typed, and the collect
// toggle (1 collect on delivery, 2 not).
struct SendOrderCell
{
    QString orderId;
    QString orderMoney;
    int isDai = 2;
};

// The batch's rows for the view: roles orderId, orderMoney and isDai.
class SendOrderRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the batch view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    const QList<SendOrderCell> &rows() const { return m_rows; }
    void append();
    bool remove(int row);
    bool update(int row, const SendOrderCell &cell);
    // Every field emptied, every toggle back to 2; the rows stay.
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<SendOrderCell> m_rows;
};

// The batch of the platform send mode: rows of order number, amount and collect toggle, with "发单"
// under them, which sends them all at once. One row at the start; "发单" is hidden while there are
// no rows and refuses taps from a tap until the answer.
class SendOrderView : public KmrUIView
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the send tab")
    Q_PROPERTY(SendOrderRows *rows READ rows CONSTANT)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendStateChanged)
    Q_PROPERTY(bool sendShown READ sendShown NOTIFY sendStateChanged)
    Q_PROPERTY(ActionButton *sendBtn READ sendBtn CONSTANT)

public:
    explicit SendOrderView(QObject *parent = nullptr);

    // "发单", in the rows' footer.
    ActionButton *sendBtn() const { return m_sendBtn; }

    void setDelegate(SendClickDelegate *delegate) { m_delegate = delegate; }
    SendOrderRows *rows() const { return m_rows; }
    bool sendEnabled() const { return m_sendEnabled; }
    bool sendShown() const { return m_rows->count() > 0; }

    // The right bar button: one more empty row, last.
    Q_INVOKABLE void addInput();
    // A swipe: the row goes.
    Q_INVOKABLE void deleteRow(int row);
    // The row's fields as typed, and its toggle.
    Q_INVOKABLE void setOrderId(int row, const QString &text);
    Q_INVOKABLE void setOrderMoney(int row, const QString &text);
    Q_INVOKABLE void IsCollect(int row);
    // "发单": refuses taps until interactionEnabled(), then asks the delegate to send.
    Q_INVOKABLE void sendOrderClick();

    // The rows as the batch request lists them, in row order.
    QList<OrderInfo> orderList() const;
    // After an answer: the fields emptied, toggles back to 2, "发单" live again.
    void clear();
    void interactionEnabled();

signals:
    void sendStateChanged();

private:
    void setSendEnabled(bool enabled);

    SendOrderRows *m_rows;
    ActionButton *m_sendBtn;
    SendClickDelegate *m_delegate = nullptr;
    bool m_sendEnabled = true;
};

// The strip of the platforms the shop is bound to: a tab each, at most four across (more scroll
// sideways), the chosen one coloured and underlined.
class SelectPlatView : public KmrUIView
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the send tab")
    Q_PROPERTY(QStringList titles READ titles NOTIFY platformsChanged)
    Q_PROPERTY(int tagLine READ tagLine NOTIFY platformsChanged)
    Q_PROPERTY(int lineTag READ lineTag NOTIFY lineTagChanged)

public:
    explicit SelectPlatView(QObject *parent = nullptr);

    void setDelegate(PlatDelegate *delegate) { m_delegate = delegate; }
    QStringList titles() const;
    const QList<PlatformInfo> &platformArray() const { return m_platforms; }
    // The number of tabs across the strip: the count up to 3, else 4.
    int tagLine() const { return m_tagLine; }
    // The chosen tab.
    int lineTag() const { return m_lineTag; }
    // A tab's width on a strip that wide: the width shared out for up to three, else a quarter,
    // cut to whole points.
    Q_INVOKABLE static int tabWidth(qreal stripWidth, int count);

    // A new list: the tabs rebuilt, and the platform chosen before chosen again where the list still
    // holds it, else the first; the choice is reported. Nothing for an empty list.
    void refershTip(const QList<PlatformInfo> &platforms);
    // A tab tapped: chosen and reported.
    Q_INVOKABLE void butClick(int tag);

signals:
    void platformsChanged();
    void lineTagChanged();

private:
    void choose(int tag);

    PlatDelegate *m_delegate = nullptr;
    QList<PlatformInfo> m_platforms;
    int m_tagLine = 0;
    int m_lineTag = 0;
};
