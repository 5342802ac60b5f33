#pragma once

#include "kmruiview.h"
#include "orderlistcell.h"
#include "pagedlist.h"
#include "records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class KmrListOrderPage;
class PagedList;
class RecordListModel;

// The order list's content: a strip of three tab buttons over one paged list per state group
// ("待处理" 10,20,30; "已完成" 40; "已取消" 98,99), ten orders a page. Each group loads with its own
// pull-down (page 1) and pull-up (next page); only the answer to a group's latest request is applied
// to that group, so a late answer of an earlier page, reload or group changes nothing. The rows'
// buttons report here (TermCellDelegate) and act on the order by its order_id.
class OrderListView : public KmrUIView, public TermCellDelegate
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the order-list page")
    Q_PROPERTY(PagedList *leftData READ leftData CONSTANT)
    Q_PROPERTY(PagedList *middleData READ middleData CONSTANT)
    Q_PROPERTY(PagedList *rightData READ rightData CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QString statu READ statu NOTIFY currentTabChanged)
    Q_PROPERTY(bool pendingDot READ pendingDot NOTIFY dotsChanged)
    Q_PROPERTY(bool finishedDot READ finishedDot NOTIFY dotsChanged)

public:
    static constexpr int PageSize = 10;
    static const QString EmptyText;     // "暂无订单"
    static const QString DotImage;      // "ic_bbgx_red"
    static const QStringList TabTitles; // "待处理", "已完成", "已取消"

    // page: the hosting screen (also the parent), which pushes every screen opened from the list.
    explicit OrderListView(KmrListOrderPage *page);
    ~OrderListView() override;

    PagedList *leftData() const { return m_groups.at(0); }
    PagedList *middleData() const { return m_groups.at(1); }
    PagedList *rightData() const { return m_groups.at(2); }
    PagedList *group(int tab) const { return tab >= 0 && tab < m_groups.size() ? m_groups.at(tab) : nullptr; }
    PagedList *currentList() const { return m_groups.at(m_currentTab); }
    int currentTab() const { return m_currentTab; }
    // The current group's states, also the order_status it asks for.
    QString statu() const;
    bool pendingDot() const { return m_pendingDot; }
    bool finishedDot() const { return m_finishedDot; }

    // A tab button: that tab becomes current and loads; its red dot goes.
    Q_INVOKABLE void btnClick(int tag);
    // The tab switch: the empty text hidden, the group's mark cleared, page 1 loaded.
    Q_INVOKABLE void switchPage(int tab);
    // Reloads the current group from page 1 (the pending group's mark cleared first).
    Q_INVOKABLE void setupRefresh();

    // A row tapped: the order's detail.
    Q_INVOKABLE void rowClick(int tab, int row, const QString &orderId);
    // The rows' buttons (the row and the order_id the row showed).
    Q_INVOKABLE void clickCancle(int tab, int row, const QString &orderId);
    Q_INVOKABLE void clickBtn(int tab, int row, const QString &orderId);
    Q_INVOKABLE void reTryBtn(int tab, int row, const QString &orderId);

    void choseCancle(int row, const OrderList &order) override;
    void choseZhui(int row, const OrderList &order) override;
    void reTry(int row, const OrderList &order) override;

    // Whether a notice's action concerns the pending group (1: a confirm or re-send notice) or the
    // finished group (2: a finish notice).
    static bool stringAction(const QString &action, int group);
    // A pushed order notice: a red dot on a tab that is not on show, or a reload of the one that is.
    void refershO2OHeadTip(const JPushInfo &info);

    void opSuccess(const QVariant &list, qint64 total, qint64 pages) override;
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void currentTabChanged();
    void dotsChanged();

private:
    // Sends "order.get_list" for a group's page.
    void exeNet(int tab, int page);
    // The group whose latest request is answering now; -1 for none.
    int answeringGroup() const;
    // The screen opened from the list, pushed on the page's stack with the tab bar hidden.
    void pushFromList(ViewController *screen, bool hideTabBar);
    void setDot(int tab, bool on);

    QPointer<KmrListOrderPage> m_listPage;
    QList<PagedList *> m_groups;
    int m_currentTab = 0;
    bool m_pendingDot = false;
    bool m_finishedDot = false;
};
