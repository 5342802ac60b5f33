#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class KeyboardSource;

// The "完成" (done) bar that sits directly above a keyboard of exactly 216 points, over whatever
// screen is shown, so that the pads without a return key (phone pad, decimal pad) can be closed.
//
// Each report that the keyboard comes (or changes height) schedules a step a moment later. The step
// looks at the keyboard as it is then: up and 216 high puts the bar up; anything else takes it
// down, so a keyboard that went within the moment leaves no bar behind. The keyboard going takes the
// bar down at once. "完成" hides the keyboard; the view also clears the focus.
//
// The send-orders tab makes the bar when it loads and hands it to its home, which shows it in the
// window's overlay for every screen of the signed-in client.
class KeyboardBar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that keeps it")
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(qreal keyboardHeight READ keyboardHeight CONSTANT)
    Q_PROPERTY(qreal barHeight READ barHeight CONSTANT)

public:
    static constexpr qreal BarKeyboardHeight = 216;
    static constexpr qreal BarHeight = 50;
    static constexpr int BarDelayMs = 300;

    // Follows the source's reports (none without a source).
    explicit KeyboardBar(KeyboardSource *source, QObject *parent = nullptr);

    bool isShown() const { return m_shown; }
    // The bar stands on the only keyboard it is shown for.
    qreal keyboardHeight() const { return BarKeyboardHeight; }
    qreal barHeight() const { return BarHeight; }

    // Stops following the keyboard and takes the bar down (its screen has left the window).
    void detach();

    // A report that the keyboard comes with the given height, and that it goes.
    void handleKeyboardDidShow(qreal height);
    void handleKeyboardWillHide();
    // "完成": the keyboard goes, and the bar with it.
    Q_INVOKABLE void finishAction();

signals:
    void shownChanged();

private:
    void delayedStep();
    void setShown(bool shown);

    QPointer<KeyboardSource> m_source;
    bool m_shown = false;
};
