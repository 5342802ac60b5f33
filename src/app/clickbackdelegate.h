#pragma once

#include <QVariant>

// The opener of the platform picker, told of every choice at once: the chosen PlatformInfo, or an
// invalid QVariant when the choice was taken back.
class ClickBackDelegate
{
public:
    virtual ~ClickBackDelegate() = default;
    virtual void callBack(const QVariant &platform) = 0;
};
