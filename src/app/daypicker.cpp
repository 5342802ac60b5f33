/*
 * Tracks one date picker's open state, the day its wheels start on and the caller's tag. openOn
 * sets the tag and the day before opening; confirm closes first and reports only a valid day.
 */
#include "daypicker.h"

namespace {
const QString DayFormat = QStringLiteral("yyyy-MM-dd");
}

DayPicker::DayPicker(QObject *parent) : QObject(parent) {}

bool DayPicker::openOn(const QString &shownDay, int tag)
{
    if (m_open)
        return false;
    // Dots become dashes, so both accepted shapes parse with one format.
    const QDate day = QDate::fromString(QString(shownDay).replace(u'.', u'-'), DayFormat);
    const QDate date = day.isValid() ? day : QDate::currentDate();
    m_tag = tag;
    if (m_date != date) {
        m_date = date;
        emit dateChanged();
    }
    m_open = true;
    emit openChanged();
    return true;
}

void DayPicker::confirm(const QString &day)
{
    if (!m_open)
        return;
    close();
    if (QDate::fromString(day, DayFormat).isValid())
        emit chosen(m_tag, day);
}

void DayPicker::cancel()
{
    close();
}

void DayPicker::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit openChanged();
}
