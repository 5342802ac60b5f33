/*
 * Tracks the on-screen keyboard through the application's input method. The desktop source reads
 * visibility and rectangle height on each change and passes them to report(), which sends a signal
 * only when the state really changes.
 */
#include "keyboard.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QRectF>

void KeyboardSource::report(bool visible, qreal height)
{
    // A keyboard that says it is visible but has height 0 counts as hidden, so no show report ever
    // carries a height of 0.
    const bool up = visible && height > 0;
    if (!up) {
        const bool was = m_visible;
        m_visible = false;
        m_height = 0;
        if (was)
            emit keyboardWillHide();
        return;
    }
    // A repeat of the same height while the keyboard is up sends nothing.
    if (m_visible && qFuzzyCompare(m_height, height))
        return;
    m_visible = true;
    m_height = height;
    emit keyboardWillShow(height);
}

namespace {
// The input method, when the process runs a GUI application (a console one has none).
QInputMethod *inputMethod()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::inputMethod()
                                                                         : nullptr;
}
} // namespace

DesktopKeyboardSource::DesktopKeyboardSource(QObject *parent) : KeyboardSource(parent)
{
    QInputMethod *input = inputMethod();
    if (!input)
        return;
    connect(input, &QInputMethod::visibleChanged, this, &DesktopKeyboardSource::update);
    connect(input, &QInputMethod::keyboardRectangleChanged, this, &DesktopKeyboardSource::update);
    // Reads the state once at construction, so a keyboard that is already up gets reported.
    update();
}

void DesktopKeyboardSource::hide()
{
    if (QInputMethod *input = inputMethod())
        input->hide();
}

void DesktopKeyboardSource::update()
{
    if (const QInputMethod *input = inputMethod())
        report(input->isVisible(), input->keyboardRectangle().height());
}
