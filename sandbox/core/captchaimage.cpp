/*
 * Draws a digit string as a PNG captcha without using fonts. Each character gets an equal cell
 * across the width. The random pale background and six light noise lines come first, then each
 * digit as up to seven straight strokes in a dark random colour, then light dots over everything.
 * Every random choice comes from the global generator. Characters that are not digits keep their
 * cell but draw nothing. The image is encoded to PNG in memory, and those bytes are returned.
 */
#include "captchaimage.h"

#include <QBuffer>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// Segments a..g of each digit: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr unsigned char Segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

} // namespace

namespace CaptchaImage {

QByteArray png(const QString &digits, int width, int height)
{
    QRandomGenerator *random = QRandomGenerator::global();
    QImage image(width, height, QImage::Format_RGB32);
    // bounded(16) gives 0..15, so red and green lie in 240..255 and blue in 235..250.
    image.fill(QColor(240 + random->bounded(16), 240 + random->bounded(16), 235 + random->bounded(16)));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Noise lines under the digits.
    for (int i = 0; i < 6; ++i) {
        // Light colours in 160..219, and widths from 1.0 to under 2.5.
        painter.setPen(
            QPen(QColor(random->bounded(160, 220), random->bounded(160, 220), random->bounded(160, 220)),
                 1.0 + random->bounded(1.5)));
        painter.drawLine(QPointF(random->bounded(double(width)), random->bounded(double(height))),
                         QPointF(random->bounded(double(width)), random->bounded(double(height))));
    }

    const int count = int(digits.size());
    if (count > 0) {
        // For example, width 120, height 40 and 4 digits give a cell of 30, a glyph 15 wide and 24
        // tall, and a stroke of max(1.5, 3.33) = 3.33.
        const double cell = double(width) / count;
        const double glyphW = cell * 0.5;
        const double glyphH = height * 0.6;
        const double stroke = std::max(1.5, height / 12.0);
        for (int i = 0; i < count; ++i) {
            // digitValue is -1 for non-digits. Decimal digits of other scripts also give 0..9 and
            // are drawn.
            const int d = digits.at(i).digitValue();
            if (d < 0 || d > 9)
                continue;
            // The slant is up to ±30% of the glyph width. It and the jitter below are drawn anew
            // for each digit.
            const double slant = (random->bounded(2.0) - 1.0) * glyphW * 0.3;
            // The cell is centred, then shifted by up to ±8% of the cell horizontally; top moves
            // by up to ±8% of the height.
            const double left = i * cell + (cell - glyphW) / 2 + (random->bounded(2.0) - 1.0) * cell * 0.08;
            const double top = (height - glyphH) / 2 + (random->bounded(2.0) - 1.0) * height * 0.08;
            // Corner points; the slant shifts the upper points to the right.
            auto at = [&](double x, double y) {
                // x and y run 0..1 over the glyph. At y 0 (top) the point shifts by the full
                // slant, at y 1 (bottom) by none.
                return QPointF(left + x * glyphW + (1.0 - y) * slant, top + y * glyphH);
            };
            // Index s here must match bit s of Segments, in the segment order the table's comment
            // gives.
            const QLineF lines[7] = {
                {at(0, 0), at(1, 0)},     {at(1, 0), at(1, 0.5)}, {at(1, 0.5), at(1, 1)},
                {at(0, 1), at(1, 1)},     {at(0, 0.5), at(0, 1)}, {at(0, 0), at(0, 0.5)},
                {at(0, 0.5), at(1, 0.5)},
            };
            // Dark colours in 20..109, apart from the 160..219 noise lines under them.
            painter.setPen(
                QPen(QColor(random->bounded(20, 110), random->bounded(20, 110), random->bounded(20, 110)),
                     stroke, Qt::SolidLine, Qt::RoundCap));
            for (int s = 0; s < 7; ++s) {
                // Bit s of the digit's mask selects lines[s].
                if (Segments[d] & (1 << s))
                    painter.drawLine(lines[s]);
            }
        }
    }

    // A few dots over everything.
    for (int i = 0; i < width * height / 40; ++i) {
        // There are width*height/40 of these dots, such as 120 for a 120 by 40 image. Their
        // colours, 100..199, sit between the strokes and the background.
        painter.setPen(
            QPen(QColor(random->bounded(100, 200), random->bounded(100, 200), random->bounded(100, 200)), 1));
        painter.drawPoint(QPointF(random->bounded(double(width)), random->bounded(double(height))));
    }
    // The painter must end before the image is saved.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is not checked; the bytes written so far are returned.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace CaptchaImage
