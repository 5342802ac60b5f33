/*
 * Implements the button models that screens hand to their views. Each setter emits its change
 * signal only when the value really differs, so equal writes cause no view refresh. click() runs
 * the stored action only while the button is enabled and has an action. BarButton decides once, at
 * construction, whether its text is an image name (empty title, 22 x 22) or a title measured in a
 * 14-pixel font.
 */
#include "buttons.h"

#include "kmrlayout.h"

#include <QFont>
#include <QFontMetricsF>

ButtonModel::ButtonModel(const QString &title, Action action, QObject *parent)
    : QObject(parent), m_title(title), m_action(std::move(action))
{
}

void ButtonModel::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void ButtonModel::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void ButtonModel::click()
{
    if (!m_enabled || !m_action)
        return;
    // The action may replace this button; keep a copy that outlives it.
    const Action action = m_action;
    action();
}

ActionButton::ActionButton(const QString &title, const QRectF &frame, Action action, QObject *parent)
    : ButtonModel(title, std::move(action), parent), m_frame(frame)
{
}

void ActionButton::setFrame(const QRectF &frame)
{
    if (m_frame == frame)
        return;
    m_frame = frame;
    emit frameChanged();
}

void ActionButton::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

// The image test is applied twice here, for the title and for the flag, so an image button's title
// stays empty while `m_text` keeps the name.
BarButton::BarButton(const QString &text, Action action, QObject *parent)
    : ButtonModel(isImageName(text) ? QString() : text, std::move(action), parent), m_text(text),
      m_isImage(isImageName(text)), m_size(sizeFor(text))
{
}

bool BarButton::isImageName(const QString &text)
{
    return text.endsWith(QLatin1String("png"));
}

QSizeF BarButton::sizeFor(const QString &text)
{
    if (isImageName(text))
        return QSizeF(22, 22);
    QFont font;
    font.setPixelSize(14);
    // The width is the text's advance in the default family at 14 pixels, so a longer title gives
    // a wider button; the height is fixed at 22 either way.
    return QSizeF(QFontMetricsF(font).horizontalAdvance(text), 22);
}

QString BarButton::imageSource() const
{
    return m_isImage ? KmrLayout::imageSource(m_text) : QString();
}
