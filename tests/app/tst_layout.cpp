// The layout rules every screen shares: device profiles, size classes and the action-button frame,
// the device model the sign-in reports, colours from hex texts and integers, text measures, the
// system-version test, image names and the artwork behind them.

#include "artworkprovider.h"
#include "deviceprofile.h"
#include "kmrglobal.h"
#include "kmrlayout.h"

#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QtTest>

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    // Resets the profile after each row, so every row starts from the default phone 375x667
    // checked below.
    void cleanup() { DeviceProfile::reset(); }

    void deviceProfiles_data();
    void deviceProfiles();
    void sizeClassAndActionButtonFrame_data();
    void sizeClassAndActionButtonFrame();
    void modelSdkInt_data();
    void modelSdkInt();
    void colorWithHexString_data();
    void colorWithHexString();
    void coloursAndImage();
    void textMeasures();
    void systemVersion_data();
    void systemVersion();
    void imageNames();
    void artwork_data();
    void artwork();
    void artworkLoadsNoOtherImagePlugin();
};

void TestLayout::deviceProfiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("idiom");
    QTest::addColumn<QSizeF>("screen");

    const int phone = int(DeviceProfile::Idiom::Phone);
    // Parsing ignores the idiom's case and the blanks around the parts, and accepts fractional
    // sizes. An unknown idiom, a zero side, a missing height or empty text gives no profile.
    QTest::newRow("phone") << "phone:375x667" << true << phone << QSizeF(375, 667);
    QTest::newRow("pad, any case, blanks")
        << " PAD : 768 x 1024 " << true << int(DeviceProfile::Idiom::Pad) << QSizeF(768, 1024);
    QTest::newRow("no idiom") << "none:320x480" << true << int(DeviceProfile::Idiom::None)
                              << QSizeF(320, 480);
    QTest::newRow("fractions") << "phone:414.5x736" << true << phone << QSizeF(414.5, 736);
    QTest::newRow("unknown idiom") << "watch:136x170" << false << 0 << QSizeF();
    QTest::newRow("zero size") << "phone:0x667" << false << 0 << QSizeF();
    QTest::newRow("missing height") << "phone:375" << false << 0 << QSizeF();
    QTest::newRow("empty") << "" << false << 0 << QSizeF();
}

void TestLayout::deviceProfiles()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, idiom);
    QFETCH(QSizeF, screen);

    const std::optional<DeviceProfile> parsed = DeviceProfile::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(int(parsed->idiom), idiom);
        QCOMPARE(parsed->screen, screen);
        // toString must give text that parses back to the same profile.
        QCOMPARE(DeviceProfile::parse(parsed->toString()), parsed);
    }
    // From the command line; a bad value keeps the default.
    QCOMPARE(DeviceProfile::loadFromArguments({"shop-client", "--device", text}), valid || text.isEmpty());
    QCOMPARE(DeviceProfile::current(), valid ? *parsed : DeviceProfile());
    DeviceProfile::reset();
    QCOMPARE(DeviceProfile::current().screen, QSizeF(375, 667));
    QCOMPARE(DeviceProfile::current().idiom, DeviceProfile::Idiom::Phone);
}

void TestLayout::sizeClassAndActionButtonFrame_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QRectF>("frameAt100");

    // Small sizes get x 40, y 100, width screen width minus 80 and height 35, so 480 wide gives
    // 400. Other sizes get a 284 by 40 frame at y 130, centred: (375 − 284) / 2 = 45.5, and 768
    // gives 242. A pad is never small, even at 320x480. Among phones, 567 tall is small and 568 is
    // not.
    QTest::newRow("phone 320x480") << "phone:320x480" << true << QRectF(40, 100, 240, 35);
    QTest::newRow("no idiom 320x480") << "none:320x480" << true << QRectF(40, 100, 240, 35);
    QTest::newRow("landscape 480x320") << "phone:480x320" << true << QRectF(40, 100, 400, 35);
    QTest::newRow("phone 320x567") << "phone:320x567" << true << QRectF(40, 100, 240, 35);
    QTest::newRow("phone 320x568") << "phone:320x568" << false << QRectF(18, 130, 284, 40);
    QTest::newRow("phone 375x667") << "phone:375x667" << false << QRectF(45.5, 130, 284, 40);
    QTest::newRow("phone 414x736") << "phone:414x736" << false << QRectF(65, 130, 284, 40);
    QTest::newRow("pad 320x480") << "pad:320x480" << false << QRectF(18, 130, 284, 40);
    QTest::newRow("pad 768x1024") << "pad:768x1024" << false << QRectF(242, 130, 284, 40);
}

void TestLayout::sizeClassAndActionButtonFrame()
{
    QFETCH(QString, device);
    QFETCH(bool, small);
    QFETCH(QRectF, frameAt100);

    const DeviceProfile profile = *DeviceProfile::parse(device);
    QCOMPARE(KmrLayout::isSmall(profile), small);
    QCOMPARE(KmrLayout::actionButtonFrame(profile, 100), frameAt100);
    // The image stays 35 high even where the frame is 40.
    QCOMPARE(KmrLayout::actionButtonImageSize(profile),
             small ? QSizeF(profile.width() - 80, 35) : QSizeF(284, 35));
    // The QML singleton answers for the profile in force.
    DeviceProfile::setCurrent(profile);
    KmrLayout layout;
    QCOMPARE(layout.small(), small);
    QCOMPARE(layout.buttonFrame(100), frameAt100);
    QCOMPARE(layout.screenWidth(), profile.width());
}

void TestLayout::modelSdkInt_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("model");

    // The phone or no-idiom models key on the longer side, so 667x375 is still Phone6. Any side
    // below 568 gives Phone4s, and 568, 667 and 736 give Phone5, Phone6 and Phone6P. 600, 812 and
    // any pad give no model.
    QTest::newRow("480") << "phone:320x480"
                         << "Phone4s";
    QTest::newRow("below 568, no idiom") << "none:320x500"
                                         << "Phone4s";
    QTest::newRow("568") << "phone:320x568"
                         << "Phone5";
    QTest::newRow("667") << "phone:375x667"
                         << "Phone6";
    QTest::newRow("667 landscape") << "phone:667x375"
                                   << "Phone6";
    QTest::newRow("736") << "phone:414x736"
                         << "Phone6P";
    QTest::newRow("812") << "phone:375x812" << QString();
    QTest::newRow("600") << "phone:360x600" << QString();
    QTest::newRow("pad") << "pad:768x1024" << QString();
    QTest::newRow("pad of phone size") << "pad:375x667" << QString();
}

void TestLayout::modelSdkInt()
{
    QFETCH(QString, device);
    QFETCH(QString, model);
    const std::optional<QString> actual = KmrLayout::modelSdkInt(*DeviceProfile::parse(device));
    QCOMPARE(actual.has_value(), !model.isEmpty());
    QCOMPARE(actual.value_or(QString()), model);
}

void TestLayout::colorWithHexString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    // A failed parse gives transparent, whose alpha is 0.
    const QColor clear(Qt::transparent);
    QTest::newRow("six digits") << "F78642" << QColor(247, 134, 66);
    QTest::newRow("hash, lower case") << "#f78642" << QColor(247, 134, 66);
    // Outer blanks and line ends are trimmed. Then an optional "0x" or "0X", then an optional "#",
    // must be followed by exactly six hex digits. A hash before "0x", a sign, or three, five or
    // seven digits all fail.
    QTest::newRow("blank, hash, digits, blank") << " #77B1F9 " << QColor(119, 177, 249);
    QTest::newRow("line ends") << "\n#47a8f7\r\n" << QColor(71, 168, 247);
    QTest::newRow("0x prefix") << "0xE5E6E7" << QColor(229, 230, 231);
    QTest::newRow("0X then hash") << "0X#000000" << QColor(0, 0, 0);
    QTest::newRow("hash and three digits") << "#abc" << clear;
    QTest::newRow("five digits") << "12345" << clear;
    QTest::newRow("seven digits") << "1234567" << clear;
    QTest::newRow("not hexadecimal") << "#GGGGGG" << clear;
    QTest::newRow("sign") << "+12345" << clear;
    QTest::newRow("hash then 0x") << "#0x1234" << clear;
    QTest::newRow("empty") << "" << clear;
}

void TestLayout::colorWithHexString()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QCOMPARE(KmrLayout::colorWithHexString(text), color);
    // Rows with alpha 0 are failures, so the alpha argument is only checked where the parse
    // worked; it changes the alpha and keeps the colour.
    if (color.alpha() != 0) {
        const QColor half = KmrLayout::colorWithHexString(text, 0.5);
        QCOMPARE(half.rgb(), color.rgb());
        QVERIFY(qAbs(half.alphaF() - 0.5f) < 0.01f);
    }
}

void TestLayout::coloursAndImage()
{
    const QColor c = KmrLayout::colorWithHex(0xF78642);
    QCOMPARE(c, QColor(247, 134, 66));
    QCOMPARE(c.alphaF(), 1.0f);
    const QColor half = KmrLayout::colorWithHex(0x00FF7F, 0.5);
    QCOMPARE(half.red(), 0);
    QCOMPARE(half.green(), 255);
    QCOMPARE(half.blue(), 127);
    QVERIFY(qAbs(half.alphaF() - 0.5f) < 0.01f);
    // The high byte is ignored, so 0xFF123456 gives 0x12, 0x34, 0x56.
    QCOMPARE(KmrLayout::colorWithHex(0xFF123456), QColor(0x12, 0x34, 0x56)); // only the low 24 bits

    const QImage pixel = KmrLayout::createImageWithColor(c);
    QCOMPARE(pixel.size(), QSize(1, 1));
    QCOMPARE(pixel.pixelColor(0, 0), c);
}

// Measures grow with the text, never exceed the box, and a wider box never gives a taller one.
void TestLayout::textMeasures()
{
    const QString text =
        QStringLiteral("订单已送达，请在三十分钟内确认收货。The courier will call you on arrival.");
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    const QSizeF narrow = KmrLayout::sizeWithString(text, font, QSizeF(80, 10000));
    const QSizeF wide = KmrLayout::sizeWithString(text, font, QSizeF(300, 10000));
    const QSizeF single = KmrLayout::sizeWithString(QStringLiteral("订"), font, QSizeF(300, 10000));
    QVERIFY(narrow.width() <= 80 && wide.width() <= 300);
    QVERIFY2(narrow.height() >= wide.height(),
             qPrintable(QString("%1 < %2").arg(narrow.height()).arg(wide.height())));
    // The narrow box must wrap the text onto at least three lines of one glyph's height.
    QVERIFY(narrow.height() >= 3 * single.height());
    QVERIFY(single.height() >= 10 && single.height() <= 30);
    QCOMPARE(KmrLayout::sizeWithString(QString(), font, QSizeF(100, 100)).width(), 0.0);
    // KmrGlobal gives the same measure as KmrLayout.
    QCOMPARE(KmrGlobal::sizeWithString(text, font, QSizeF(80, 10000)), narrow);

    // The rectangle starts at the origin and is cut to the given height, 40 here, so an open
    // height of 10000 gives a taller one. A larger font (20 against 14) is taller still.
    const QRectF cut = KmrLayout::heightForString(text, 14, 80, 40);
    QCOMPARE(cut.topLeft(), QPointF(0, 0));
    QVERIFY(cut.height() <= 40 && cut.width() <= 80);
    const QRectF open = KmrLayout::heightForString(text, 14, 80, 10000);
    QVERIFY(open.height() > cut.height());
    QVERIFY(KmrLayout::heightForString(text, 20, 80, 10000).height() > open.height());
}

void TestLayout::systemVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("low");
    // The test is true below 7, but 6.9995 counts as 7 within the tolerance. A leading blank is
    // allowed, and text with no number counts as low.
    QTest::newRow("7.1.2") << "7.1.2" << false;
    QTest::newRow("7.0") << "7.0" << false;
    QTest::newRow("6.1") << "6.1" << true;
    QTest::newRow("6.9.9") << "6.9.9" << true;
    QTest::newRow("10.3") << "10.3" << false;
    QTest::newRow("6.9995") << "6.9995" << false; // within the tolerance
    QTest::newRow("blank then 8") << " 8.0" << false;
    QTest::newRow("no number") << "abc" << true;
}

void TestLayout::systemVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, low);
    QCOMPARE(KmrGlobal::isSystemLowIOS7(version), low);
    // The form without an argument reports false on the machine running the test.
    QVERIFY(!KmrGlobal::isSystemLowIOS7());
}

void TestLayout::imageNames()
{
    // Artwork is served under the names the screens use, with or without ".png".
    QCOMPARE(KmrLayout::imageSource(QStringLiteral("ic_back.png")),
             QStringLiteral("image://artwork/ic_back.svg"));
    QCOMPARE(KmrLayout::imageSource(QStringLiteral("ic_back")), QStringLiteral("image://artwork/ic_back.svg"));
    // No artwork, or a name that would reach outside the images: nothing.
    QVERIFY(KmrLayout::imageSource(QStringLiteral("no_such_image.png")).isEmpty());
    // A name with ".." that would leave the images folder gives nothing.
    QVERIFY(KmrLayout::imageSource(QStringLiteral("../TabBarPages.json")).isEmpty());
    QVERIFY(KmrLayout::imageSource(QString()).isEmpty());
}

// The provider behind the image names: a picture at its own size or the size asked (one side 0
// keeps the aspect), nothing for names outside the artwork.
void TestLayout::artwork_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("own");
    QTest::addColumn<QSize>("delivered");
    // The own size is reported through the size pointer. Asking with one side 0 keeps the aspect:
    // 22x0 on 44x44 gives 22x22, and 0x57 on 252x114 gives 126x57. Missing, other-format and
    // outside names give a null image and an invalid own size.
    QTest::newRow("svg, own size") << "ic_back.svg" << QSize() << QSize(44, 44) << QSize(44, 44);
    QTest::newRow("svg, asked size") << "ic_back.svg" << QSize(88, 88) << QSize(44, 44) << QSize(88, 88);
    QTest::newRow("svg, asked width") << "ic_back.svg" << QSize(22, 0) << QSize(44, 44) << QSize(22, 22);
    QTest::newRow("png, own size") << "ic_logo.png" << QSize() << QSize(252, 114) << QSize(252, 114);
    QTest::newRow("png, asked height") << "ic_logo.png" << QSize(0, 57) << QSize(252, 114) << QSize(126, 57);
    QTest::newRow("missing") << "no_such_image.svg" << QSize() << QSize() << QSize();
    QTest::newRow("other format") << "ic_back.gif" << QSize() << QSize() << QSize();
    QTest::newRow("outside the images") << "../TabBarPages.json" << QSize() << QSize() << QSize();
    QTest::newRow("a folder up") << "../images/ic_back.svg" << QSize() << QSize() << QSize();
}

void TestLayout::artwork()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, own);
    QFETCH(QSize, delivered);
    ArtworkProvider provider;
    // Starting from -5x-5 shows the provider writes the size even when it fails; it must become
    // QSize().
    QSize size(-5, -5);
    const QImage image = provider.requestImage(id, &size, requested);
    QCOMPARE(size, own);
    QCOMPARE(image.isNull(), !delivered.isValid());
    if (!image.isNull())
        QCOMPARE(image.size(), delivered);
}

// Reading the artwork names its format: the other image format plugins installed stay unloaded.
void TestLayout::artworkLoadsNoOtherImagePlugin()
{
    const auto mapped = [] {
        // On Linux, /proc/self/maps lists each shared object mapped into this process, so a loaded
        // plugin shows up by file name.
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return QByteArray();
        return maps.readAll();
    };
    const QString gifPlugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/libqgif.so");
    // The check only means something when the GIF plugin is installed and not yet loaded.
    if (!QFile::exists(gifPlugin) || mapped().contains("libqgif.so"))
        QSKIP("no GIF plugin installed, or loaded already");
    ArtworkProvider provider;
    QSize size;
    QVERIFY(!provider.requestImage(QStringLiteral("ic_back.svg"), &size, QSize(40, 40)).isNull());
    QVERIFY(!provider.requestImage(QStringLiteral("ic_logo.png"), &size, QSize()).isNull());
    // After an SVG and a PNG have been read, the GIF plugin is still unmapped, so the reader did
    // not probe the other format plugins.
    QVERIFY(!mapped().contains("libqgif.so"));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
