#pragma once

#include "kmrbasecontroller.h"
#include "recordlistmodel.h"
#include "records.h"
#include "vxpageviewcontrollerdelegate.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class VxPageViewController;

// One row of the statistics table: its title, the value shown and, for an order state, the colour
// of its dot ("" for none). Section 0 holds the states, section 1 the amounts.
struct CountRow
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString dot MEMBER dot)
    Q_PROPERTY(int section MEMBER section)

public:
    QString title;
    QString detail;
    QString dot;
    int section = 0;

    QVariantMap toVariantMap() const;
    friend bool operator==(const CountRow &, const CountRow &) = default;
};
Q_DECLARE_METATYPE(CountRow)

// What both statistics pages share: the header with the total number of orders over "总单量", the
// table of the orders by state and the amounts, and a "stats.shop" request each time the page has
// come on screen (no progress indicator; only the latest request's answer is shown).
class StatsPage : public KmrBaseController, public VxPageViewControllerDelegate
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A statistics page is made by the pager's opener")
    Q_PROPERTY(QString totalCount READ totalCount NOTIFY statsChanged)
    Q_PROPERTY(RecordListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool tableShown READ tableShown NOTIFY statsChanged)

public:
    static const QString TotalHint; // "总单量"

    // The rows for the figures, or the "0" rows without any. A missing figure shows "0".
    static QList<CountRow> rowsFor(const std::optional<StatsInfo> &info);

    QString totalCount() const { return m_totalCount; }
    RecordListModel *rows() const { return m_rows; }
    bool tableShown() const { return m_tableShown; }
    VxPageViewController *pager() const;

    void vxPageViewController(VxPageViewController *pager, const QRectF &frame) override;
    void viewDidAppear(bool animated) override;

    // Fills the header and the rows from the figures (nothing: the "0" figures); shows the table.
    void initWithData(const std::optional<StatsInfo> &info);

    void opSuccess(const QVariant &result) override;
    // A session error (after the re-login alert): the "0" figures, no toast.
    void opFail(const std::optional<QString> &message) override;

signals:
    void statsChanged();

protected:
    explicit StatsPage(bool tableAtOnce, QObject *parent = nullptr);
    // Sends "stats.shop" with these parameters as the page's current request.
    void sendStats(const JsonObject &params);
    // The request each appearance sends.
    virtual void load() = 0;

private:
    QPointer<VxPageViewController> m_delegate;
    RecordListModel *m_rows = nullptr;
    QString m_totalCount = QStringLiteral("0");
    bool m_tableShown = false;
};
