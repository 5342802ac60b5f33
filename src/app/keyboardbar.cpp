#include "keyboardbar.h"

#include "keyboard.h"

#include <QTimer>

KeyboardBar::KeyboardBar(KeyboardSource *source, QObject *parent) : QObject(parent), m_source(source)
{
    if (!source)
        return;
    connect(source, &KeyboardSource::keyboardWillShow, this, &KeyboardBar::handleKeyboardDidShow);
    connect(source, &KeyboardSource::keyboardWillHide, this, &KeyboardBar::handleKeyboardWillHide);
}

void KeyboardBar::detach()
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    // A step already scheduled finds no keyboard and puts nothing up.
    m_source = nullptr;
    setShown(false);
}

void KeyboardBar::handleKeyboardDidShow(qreal height)
{
    Q_UNUSED(height) // the step looks at the keyboard as it is by then
    if (!m_source)
        return;
    QTimer::singleShot(BarDelayMs, this, [this] { delayedStep(); });
}

void KeyboardBar::delayedStep()
{
    // The keyboard may have gone or changed height since the report: it is looked at again.
    const qreal height = m_source && m_source->isVisible() ? m_source->height() : 0;
    setShown(qFuzzyCompare(height, BarKeyboardHeight));
}

void KeyboardBar::handleKeyboardWillHide()
{
    setShown(false);
}

void KeyboardBar::finishAction()
{
    setShown(false);
    if (m_source)
        m_source->hide();
}

void KeyboardBar::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}
