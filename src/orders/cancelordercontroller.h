#pragma once

#include "kmrbasecontroller.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Cancel an order ("取消订单"): four reasons, at most one checked; "确定" with a reason sends
// "order.cancel" once and takes no taps until the answer. On success the opener (delegate, a
// CancelOrderDelegate) hears of it through callBack(index, orderId), then "取消成功" shows and the
// screen goes back. A success that arrives after the screen has closed still reaches the opener,
// without a toast or navigation. "确定" without a reason, and back, leave without a request.
class CancelOrderController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString order_id READ orderId WRITE setOrderId NOTIFY orderChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY orderChanged)
    Q_PROPERTY(QObject *delegate READ delegate WRITE setDelegate)
    Q_PROPERTY(QStringList dataSource READ dataSource CONSTANT)
    Q_PROPERTY(int cancel_type READ cancelType NOTIFY cancelTypeChanged)
    Q_PROPERTY(ActionButton *bindBtn READ bindBtn CONSTANT)

public:
    static const QString Title;       // "取消订单"
    static const QString SuccessText; // "取消成功"
    static const QStringList Reasons; // "顾客取消", "发错货", "送货延迟", "商品破损"
    static constexpr qreal RowHeight = 42;

    explicit CancelOrderController(QObject *parent = nullptr);
    ~CancelOrderController() override;

    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId);
    int index() const { return m_index; }
    void setIndex(int index);
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    QStringList dataSource() const { return Reasons; }
    // The checked reason's number (1 to 4), or -1 for none.
    int cancelType() const { return m_cancelType; }
    int currentSelect() const { return m_currentSelect; }
    ActionButton *bindBtn() const { return m_bindBtn; }
    // Whether a cancel is on its way.
    bool isCancelling() const { return m_cancelling; }

    // Without the base's load steps: back button, title, background, the reasons and "确定".
    void viewDidLoad() override;

    // A tap on a reason's row, or on its check mark: that reason is checked, or unchecked when it
    // was; the others are unchecked.
    Q_INVOKABLE void didSelectRow(int row);
    Q_INVOKABLE void checkBtnClick(int row);
    // 1: "确定"; 0: back.
    Q_INVOKABLE void click(int tag);
    // Sends "order.cancel" for the checked reason.
    void cancelOrder();

private:
    friend class CancelOrderRequest;
    void toggle(int row);
    // The cancel's outcome while the screen is still there.
    void cancelled();
    void cancelFailed(const std::optional<QString> &message);

    QString m_orderId;
    int m_index = -1;
    QPointer<QObject> m_delegate;
    int m_cancelType = -1;
    int m_currentSelect = -1;
    bool m_cancelling = false;
    ActionButton *m_bindBtn = nullptr;

signals:
    void orderChanged();
    void cancelTypeChanged();
};
