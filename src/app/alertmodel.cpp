/*
 * Holds an alert's texts and visibility for QML. Each setter emits contentChanged only on a real
 * change, and show and hide emit visibleChanged only when visibility flips. A button tap hides the
 * alert before the handler runs.
 */
#include "alertmodel.h"

AlertModel::AlertModel(QObject *parent) : QObject(parent) {}

void AlertModel::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit contentChanged();
}

void AlertModel::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit contentChanged();
}

void AlertModel::setButtons(const QStringList &buttons)
{
    if (m_buttons == buttons)
        return;
    m_buttons = buttons;
    emit contentChanged();
}

void AlertModel::show()
{
    // Counted before the visibility check, so a show on an alert already visible still counts.
    ++m_shownCount;
    if (m_visible)
        return;
    m_visible = true;
    emit visibleChanged();
}

void AlertModel::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    emit visibleChanged();
}

void AlertModel::clickedButtonAtIndex(int index)
{
    if (!m_visible || index < 0 || index >= m_buttons.size())
        return;
    hide();
    if (m_handler)
        m_handler(index);
}
