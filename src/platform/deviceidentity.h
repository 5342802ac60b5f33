#pragma once

#include <QString>

// The device's vendor identifier: a UUID made once per install and kept, in upper-case
// 8-4-4-4-12 form. Kept in a small file under the application's data location.
namespace DeviceIdentity {
QString vendorId();
// Tests: forget the cached id so that the next call reads (or makes) it again.
void resetCache();
} // namespace DeviceIdentity
