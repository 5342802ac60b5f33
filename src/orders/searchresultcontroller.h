#pragma once

#include "cancelorderdelegate.h"
#include "kmrbasecontroller.h"
#include "orderlistcell.h"
#include "pagedlist.h"
#include "records.h"

#include <QtQml/qqmlregistration.h>

// The search results ("搜索结果"): the orders of every state that match the criteria, twenty a page,
// in order rows; page 1 again each time the screen comes on show. Only the latest request's answer
// is applied and the refreshers always end; an empty page 1 keeps the rows on show. From a row: the
// detail, the cancel screen (the cancelled order leaves the list), the add-on order for a waiting
// order, and the re-send.
class SearchResultController : public KmrBaseController, public TermCellDelegate, public CancelOrderDelegate
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PagedList *results READ results CONSTANT)

public:
    static const QString Title;     // "搜索结果"
    static const QString EmptyText; // "暂无订单"
    static constexpr int PageSize = 20;

    explicit SearchResultController(QObject *parent = nullptr);
    ~SearchResultController() override;

    PagedList *results() const { return m_results; }
    SearchInfo searchInfo() const { return m_searchInfo; }
    void setSearchInfo(const SearchInfo &info) { m_searchInfo = info; }

    // Without the base's load steps: back button, title, background.
    void viewDidLoad() override;
    // Page 1 on every appearance.
    void viewDidAppear(bool animated) override;

    Q_INVOKABLE void headerRereshing();
    Q_INVOKABLE void footerRereshing();
    // Sends "order.get_list" with the criteria for the page.
    void getOrderListFrom(int page);
    // 0: back.
    Q_INVOKABLE void click(int tag);

    // The rows' taps, as OrderListCell.qml reports them (tab is always 0: one list).
    Q_INVOKABLE void rowClick(int tab, int row, const QString &orderId);
    Q_INVOKABLE void clickCancle(int tab, int row, const QString &orderId);
    Q_INVOKABLE void clickBtn(int tab, int row, const QString &orderId);
    Q_INVOKABLE void reTryBtn(int tab, int row, const QString &orderId);

    void choseCancle(int row, const OrderList &order) override;
    void choseZhui(int row, const OrderList &order) override;
    void reTry(int row, const OrderList &order) override;

    // The cancel screen's report: the order has been cancelled and leaves the list.
    void callBack(int index, const QString &orderId) override;

    void opSuccess(const QVariant &list, qint64 total, qint64 pages) override;
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;
    void opFail(const std::optional<QString> &message) override;

private:
    void pushFromList(ViewController *screen, bool hideTabBar);

    SearchInfo m_searchInfo;
    PagedList *m_results;
};
