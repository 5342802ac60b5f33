#pragma once

#include "deviceprofile.h"

// The phone class the top-up and withdrawal screens lay out for: 4 on a phone whose longer side is
// below 568 points, else 6.
inline int iphoneCCFor(const DeviceProfile &device)
{
    return device.longSide() < 568 ? 4 : 6;
}
