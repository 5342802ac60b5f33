#include "keyboardbar.h"

#include <QTimer>

KeyboardBar::KeyboardBar(QObject *parent) : QObject(parent) {}

void KeyboardBar::keyboardChanged(bool visible, qreal height)
{
    m_keyboardVisible = visible && height > 0;
    m_keyboardHeight = m_keyboardVisible ? height : 0;
    if (!m_keyboardVisible) {
        setShown(false);
        return;
    }
    // A moment later, for the keyboard as it is then: one that has gone meanwhile gets no bar.
    QTimer::singleShot(BarDelayMs, this, [this] {
        setShown(m_keyboardVisible && qFuzzyCompare(m_keyboardHeight, BarKeyboardHeight));
    });
}

void KeyboardBar::finishAction()
{
    setShown(false);
}

void KeyboardBar::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}
