#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The date picker a screen opens over its day buttons (DatePicker.qml shows it): whether it is open,
// for which of the screen's days (a tag the screen gives), and the day its wheels open on, the day
// the tapped button shows. At most one is open: a day button tapped meanwhile does nothing. "确定"
// hands the chosen day to the screen as "yyyy-MM-dd" through `chosen`; "取消" changes nothing.
//
// The day is set before the picker opens, each with its own change signal: a view that sets its
// wheels when the picker opens finds the day it opens on.
class DayPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen owns its day picker")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(int year READ year NOTIFY dateChanged)
    Q_PROPERTY(int month READ month NOTIFY dateChanged)
    Q_PROPERTY(int day READ day NOTIFY dateChanged)

public:
    explicit DayPicker(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    // The day the wheels open on.
    QDate date() const { return m_date; }
    int year() const { return m_date.year(); }
    int month() const { return m_date.month(); }
    int day() const { return m_date.day(); }
    // Which of the screen's days the picker is choosing (0 before the first opening).
    int tag() const { return m_tag; }

    // Opens on the day a button shows, "yyyy-MM-dd" or "yyyy.MM.dd" (today when it is no day), to
    // choose the screen's day `tag`. Does nothing while the picker is open; returns whether it opened.
    bool openOn(const QString &shownDay, int tag);
    // "确定" with the day as "yyyy-MM-dd": the picker closes, then, when the text is a day, `chosen`
    // reports it. Nothing while the picker is closed.
    Q_INVOKABLE void confirm(const QString &day);
    // "取消": the picker closes.
    Q_INVOKABLE void cancel();
    // Takes the picker off screen (the screen is left).
    void close();

signals:
    void openChanged();
    void dateChanged();
    void chosen(int tag, const QString &day);

private:
    bool m_open = false;
    QDate m_date = QDate::currentDate();
    int m_tag = 0;
};
