#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The "完成" bar over the number pads of the order forms: put up a moment after a keyboard of the
// pads' height (216 points) comes, for the keyboard as it is then, so one that has gone or changed
// meanwhile gets no bar. "完成" ends editing (the view hides the keyboard) and takes the bar away.
class KeyboardBar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    // The keyboard height that gets the bar, and the delay before it is put up.
    static constexpr qreal BarKeyboardHeight = 216;
    static constexpr int BarDelayMs = 300;

    explicit KeyboardBar(QObject *parent = nullptr);

    bool shown() const { return m_shown; }

    // The keyboard as the view sees it: shown with its height, or hidden.
    Q_INVOKABLE void keyboardChanged(bool visible, qreal height);
    // "完成": the bar goes.
    Q_INVOKABLE void finishAction();

signals:
    void shownChanged();

private:
    void setShown(bool shown);

    bool m_keyboardVisible = false;
    qreal m_keyboardHeight = 0;
    bool m_shown = false;
};
