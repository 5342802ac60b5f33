#pragma once

#include "keyboard.h"

// A keyboard driven by the test: it comes with a height, changes it, goes; takes count of the
// requests to hide it (which take it down, as the input method does).
class FakeKeyboardSource : public KeyboardSource
{
    Q_OBJECT
public:
    using KeyboardSource::KeyboardSource;

    void show(qreal height) { report(true, height); }
    void dismiss() { report(false, 0); }

    void hide() override
    {
        ++m_hides;
        dismiss();
    }
    int hideCount() const { return m_hides; }

private:
    int m_hides = 0;
};
