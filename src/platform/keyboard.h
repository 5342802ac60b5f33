#pragma once

#include <QObject>

// The on-screen keyboard as the client sees it: whether it is up and how high it is (logical
// points), with reports as it comes, changes height and goes.
//
// keyboardWillShow(height) is sent when the keyboard comes up and whenever its height changes while
// it is up; keyboardWillHide() when it goes. Between the reports isVisible() and height() tell the
// keyboard as it is now, so a step that runs later can look again instead of trusting an old report.
class KeyboardSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isVisible() const { return m_visible; }
    // The height while the keyboard is up, else 0.
    qreal height() const { return m_visible ? m_height : 0; }

    // Takes the keyboard down (the input method is hidden); the report of its going follows.
    virtual void hide() = 0;

signals:
    void keyboardWillShow(qreal height);
    void keyboardWillHide();

protected:
    // The keyboard as the input method reports it; a keyboard of no height counts as hidden.
    void report(bool visible, qreal height);

private:
    bool m_visible = false;
    qreal m_height = 0;
};

// The desktop keyboard: the application's input method (a virtual keyboard when one is loaded; on a
// desktop with a hardware keyboard it never comes up).
class DesktopKeyboardSource : public KeyboardSource
{
    Q_OBJECT
public:
    explicit DesktopKeyboardSource(QObject *parent = nullptr);

    void hide() override;

private:
    void update();
};
