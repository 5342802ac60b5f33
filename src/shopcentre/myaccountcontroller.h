#pragma once

#include "daypicker.h"
#include "deviceprofile.h"
#include "jsonvalue.h"
#include "kmrbasecontroller.h"
#include "pagedlist.h"

#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Where the balance screen's parts stand, by the device's size class, and where the balance figure
// and its unit go for the figure's text.
class BalanceFrames
{
    Q_GADGET
    QML_VALUE_TYPE(balanceFrames)
    Q_PROPERTY(bool small MEMBER small)
    Q_PROPERTY(qreal margin MEMBER margin)
    Q_PROPERTY(qreal headerHeight MEMBER headerHeight)
    Q_PROPERTY(qreal buttonHeight MEMBER buttonHeight)
    Q_PROPERTY(qreal dayRowHeight MEMBER dayRowHeight)
    Q_PROPERTY(qreal captionHeight MEMBER captionHeight)
    Q_PROPERTY(qreal rowHeight MEMBER rowHeight)
    Q_PROPERTY(int figureFontSize MEMBER figureFontSize)
    Q_PROPERTY(int unitFontSize MEMBER unitFontSize)
    Q_PROPERTY(QRectF figure MEMBER figure)
    Q_PROPERTY(QRectF unit MEMBER unit)

public:
    bool small = false; // longer side at most 568 points
    qreal margin = 0;   // left and right margin of the header and the day row
    qreal headerHeight = 0;
    qreal buttonHeight = 0;
    qreal dayRowHeight = 0;
    qreal captionHeight = 0;
    qreal rowHeight = 0;
    int figureFontSize = 0;
    int unitFontSize = 0;
    QRectF figure; // the balance figure in the header
    QRectF unit;   // "元" right after it, its bottom 5 points above the figure's

    bool operator==(const BalanceFrames &) const = default;
};

// A row of the balance records: the texts its labels show.
class BalanceCell
{
public:
    BalanceCell() = delete;
    // Hours and minutes of "yyyy-MM-dd HH:mm:ss" (characters 11 to 15); "" for a shorter or
    // non-text value.
    static QString tradeTime(const JsonValue &createTime);
    // "余额:<balance>".
    static QString balanceLine(const JsonValue &balance);
};

// The balance screen: the available balance, the doors to withdrawal and top-up, the chosen day with
// its spending, and that day's balance records paged by pull-down and pull-up.
class MyAccountController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentDate READ currentDate NOTIFY dayChanged)
    Q_PROPERTY(QString year READ year NOTIFY dayChanged)
    Q_PROPERTY(QString month READ month NOTIFY dayChanged)
    Q_PROPERTY(QString spendAmount READ spendAmount NOTIFY spendAmountChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceTextChanged)
    Q_PROPERTY(PagedList *records READ records CONSTANT)
    Q_PROPERTY(BalanceFrames frames READ frames NOTIFY framesChanged)
    Q_PROPERTY(DayPicker *dayPicker READ dayPicker CONSTANT)

public:
    static const QString EmptyText;      // "暂无明细"
    static const QString WithdrawScreen; // "WithdrawCashPage"
    static const QString RechargeScreen; // "RechargePage"

    // The parts for a device, with the figure and its unit placed for the figure's text (laid out
    // for "0" while it is empty).
    static BalanceFrames framesFor(const DeviceProfile &device, const QString &figure);
    // "%1年" of the year and "%1月 %2日" of the month and day of a "yyyy-MM-dd" day (the "-" removed,
    // characters 1-4, 5-6 and 7-8).
    static QString yearOf(const QString &day);
    static QString monthOf(const QString &day);

    explicit MyAccountController(QObject *parent = nullptr);
    ~MyAccountController() override;

    QString currentDate() const { return m_currentDate; }
    QString year() const { return m_year; }
    QString month() const { return m_month; }
    QString spendAmount() const { return m_spendAmount; }
    QString balanceText() const { return m_balanceText; }
    PagedList *records() const { return m_records; }
    BalanceFrames frames() const { return m_frames; }
    // The date picker of the day selector.
    DayPicker *dayPicker() const { return m_dayPicker; }

    // Title, back button and today, without the base's load steps (no progress indicator).
    void viewDidLoad() override;
    // Every appearance: the shop record (the figure) and page 1 of the chosen day.
    void viewDidAppear(bool animated) override;

    // "shop.get" with the stored ids.
    void getShopInfo();
    // "balance.get_list" for the day and page; nothing without a day.
    void getBalanceList(const QString &day, int page);

    // 0 back, 1 withdrawal, 2 top-up, 3 the date picker.
    Q_INVOKABLE void click(int tag);

    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;
    // A balance notice while on show: the figure only.
    void refershO2OTip(const std::optional<JPushInfo> &info) override;

signals:
    void dayChanged();
    void spendAmountChanged();
    void balanceTextChanged();
    void framesChanged();

private:
    void setDay(const QString &day);
    // The picker's day: its records from page 1, the rows of the old day gone at once.
    void dayChosen(const QString &day);
    void pushScreen(const QString &name, const QString &title);
    void applyShop(const QVariant &result);
    void applyBalancePage(const JsonValue &answer);

    QString m_currentDate;
    QString m_year;
    QString m_month;
    QString m_spendAmount;
    QString m_balanceText;
    PagedList *m_records;
    BalanceFrames m_frames;
    DayPicker *m_dayPicker;
    std::weak_ptr<QvOperation> m_shopRequest;
};
