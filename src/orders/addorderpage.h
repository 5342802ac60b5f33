#pragma once

#include "kmrbasecontroller.h"
#include "offlineview.h"
#include "records.h"

#include <QtQml/qqmlregistration.h>

// The add-on order: a new off-line order for the courier already delivering an order under way.
// The opener gives that order as the argument `order` (the order list also the title "追加订单").
// The screen is the off-line order form, full-screen and bound to the order: its courier line names
// the order's courier and "order.add" carries the order's courier_id. An order whose courier_name is
// absent or "无" leaves the form a plain off-line order without a courier. The form has no courier
// list and no count to refresh; after a sent order the screen stays with the fields emptied.
class AddOrderPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderList order READ order WRITE setOrder)
    Q_PROPERTY(OffLineView *offLineView READ offLineView CONSTANT)

public:
    explicit AddOrderPage(QObject *parent = nullptr);
    ~AddOrderPage() override;

    OrderList order() const { return m_order; }
    void setOrder(const OrderList &order) { m_order = order; }
    OffLineView *offLineView() const { return m_offLineView; }

    // The base's load steps, then the form gets the order and its courier's name.
    void viewDidLoad() override;

private:
    OrderList m_order;
    OffLineView *m_offLineView;
};
