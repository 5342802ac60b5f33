#pragma once

#include "clickbackdelegate.h"
#include "kmrbasecontroller.h"
#include "records.h"

#include <QDate>
#include <QtQml/qqmlregistration.h>

// The order search form ("任意搜索条件"): start and end day (today at first, each chosen on the
// date picker), a platform from the platform picker, the collect-on-delivery check, the platform
// order number and the last four digits of the receiver's phone. "搜索" opens the results for these
// criteria, sent as they stand; the form keeps its values for the next search.
class OrderSearchController : public KmrBaseController, public ClickBackDelegate
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString startDay READ startDay NOTIFY daysChanged)
    Q_PROPERTY(QString endDay READ endDay NOTIFY daysChanged)
    Q_PROPERTY(QString platformTitle READ platformTitle NOTIFY platformChanged)
    Q_PROPERTY(bool collect READ collect NOTIFY collectChanged)
    Q_PROPERTY(QString orderNo READ orderNo WRITE setOrderNo NOTIFY fieldsChanged)
    Q_PROPERTY(QString phoneNo READ phoneNo WRITE setPhoneNo NOTIFY fieldsChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY pickerChanged)
    Q_PROPERTY(QDate pickerDate READ pickerDate NOTIFY pickerChanged)

public:
    static const QString Title;        // "任意搜索条件"
    static const QString PlatformText; // "选择平台"
    static const QString PickerScreen; // "SelectPlatformController"

    explicit OrderSearchController(QObject *parent = nullptr);

    // The days as the day buttons show them ("yyyy.MM.dd").
    QString startDay() const { return m_startDay; }
    QString endDay() const { return m_endDay; }
    QString platformTitle() const;
    // The chosen platform; without platform_id for none.
    PlatformInfo info() const { return m_info; }
    bool collect() const { return m_collect; }
    QString orderNo() const { return m_orderNo; }
    void setOrderNo(const QString &text);
    QString phoneNo() const { return m_phoneNo; }
    void setPhoneNo(const QString &text);
    bool pickerOpen() const { return m_pickerOpen; }
    QDate pickerDate() const { return m_pickerDate; }
    // Which day the picker chooses: 1 start, 2 end.
    int tag() const { return m_tag; }

    // The criteria the form holds now.
    SearchInfo searchInfo() const;

    // Without the base's load steps: back button, title, background; both days today.
    void viewDidLoad() override;

    // 0 back (a picker on show goes first), 1/2 a day button, 3 the platform picker, 4 the collect
    // check, 5 "搜索".
    Q_INVOKABLE void click(int tag);
    // The date picker's buttons: the day as "yyyy-MM-dd", or cancelled (nothing changes).
    Q_INVOKABLE void pickerConfirmed(const QString &day);
    Q_INVOKABLE void pickerCancelled();
    // The platform picker's report: a PlatformInfo, or nothing when the choice was taken back.
    void callBack(const QVariant &platform) override;

signals:
    void daysChanged();
    void platformChanged();
    void collectChanged();
    void fieldsChanged();
    void pickerChanged();

private:
    void setPicker(bool open, const QDate &date);

    QString m_startDay;
    QString m_endDay;
    PlatformInfo m_info;
    bool m_collect = false;
    QString m_orderNo;
    QString m_phoneNo;
    bool m_pickerOpen = false;
    QDate m_pickerDate;
    int m_tag = 0;
};
