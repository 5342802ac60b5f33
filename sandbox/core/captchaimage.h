#pragma once

#include <QByteArray>
#include <QString>

// The picture of an image captcha: the digits drawn as slanted seven-segment strokes over noise,
// as PNG bytes. Needs no fonts, so it works in a plain QCoreApplication.
namespace CaptchaImage {
QByteArray png(const QString &digits, int width, int height);
}
