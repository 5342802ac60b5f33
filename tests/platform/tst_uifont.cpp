// The window's font: the system's Chinese sans-serif whatever the locale.

#include "uifont.h"

#include <QFont>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>

class TestUiFont : public QObject
{
    Q_OBJECT

private slots:
    // With a Chinese font installed (the client's setup installs one) the application's own font
    // draws Chinese and Latin texts itself, in the size it had; no fallback face is needed.
    void applicationFontCoversChinese()
    {
        const QString family = UiFont::chineseSansFamily();
        if (family.isEmpty())
            QSKIP("no font for Chinese installed");
        const qreal size = QGuiApplication::font().pointSizeF();
        QVERIFY(UiFont::applyToApplication());
        const QFont font = QGuiApplication::font();
        QCOMPARE(font.families(), QStringList{family});
        QCOMPARE(font.pointSizeF(), size);
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), family);
        for (char32_t c : {U'订', U'单', U'设', U'A', U'7', U'¥'})
            QVERIFY2(raw.supportsCharacter(c), qPrintable(QString::number(c, 16)));
    }
};

QTEST_MAIN(TestUiFont)
#include "tst_uifont.moc"
