#pragma once

#include "kmrbasecontroller.h"
#include "ordernoticemarker.h"
#include "records.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

#include "orderlistview.h"

// The order-list tab root ("订单列表"): the three state groups of OrderListView, the search button
// in the bar, and the order notices (badge cleared, red dots or a reload). Every time it comes on
// screen it reloads the current group from page 1.
class KmrListOrderPage : public KmrBaseController, public OrderNoticeMarker
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderListView *listView READ listView NOTIFY listViewChanged)

public:
    static const QString SearchImage; // "sousuo.png"

    explicit KmrListOrderPage(QObject *parent = nullptr);
    ~KmrListOrderPage() override;

    OrderListView *listView() const { return m_listView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The search button: the order search, when that screen is there.
    Q_INVOKABLE void searchBtnClick();

    // The notice (or nothing) for the screen that appeared last: the badge count and the tab's badge
    // cleared, then the notice marked.
    void refershO2OTip(const std::optional<JPushInfo> &info) override;
    // Marks an order notice: confirm and re-send notices for the pending group, finish notices for
    // the finished group; then the list shows a red dot or reloads. The send and settings tabs also
    // call it while they are on show.
    void Biaoji(const JPushInfo &info) override;

signals:
    void listViewChanged();

private:
    void clearBadge();

    OrderListView *m_listView = nullptr;
};
