#pragma once

// Told by the captcha overlay when the user cancels it.
class CancleTimer
{
public:
    virtual ~CancleTimer() = default;
    virtual void cancle() = 0;
};
