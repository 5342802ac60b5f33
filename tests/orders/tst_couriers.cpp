// The courier list: sections by the names' initials (pinyin for Chinese names) ordered by id, the
// layout by device, and against the sandbox service the list, the marked courier and what goes back
// to the opener on each way out.

#include "deviceprofile.h"
#include "kmrswitchcourierspage.h"
#include "navigationstack.h"
#include "ordertesting.h"
#include "recordlistmodel.h"
#include "toastservice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Puts a key into the record only when its value is defined, so a courier can be made with no id
// or no name at all.
CourierInfo courier(const JsonValue &id, const JsonValue &name)
{
    JsonObject o;
    if (!id.isUndefined())
        o.insert(QStringLiteral("courier_id"), id);
    if (!name.isUndefined())
        o.insert(QStringLiteral("courier_name"), name);
    return CourierInfo::infoFromDict(JsonValue(o));
}

// firstName holds the courier id and lastName the name, as the list's entries use them.
NameIndex entry(const char *id, const char *name)
{
    NameIndex e;
    e.firstName = JsonValue(id);
    e.lastName = JsonValue(name);
    return e;
}

} // namespace

class TestCouriers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sectionOfAName_data();
    void sectionOfAName();
    void sectionsOrderedByIdAndLetter();
    void layoutByDevice();
    void listFromTheSandbox();
    void choicesGoBackToTheOpener_data();
    void choicesGoBackToTheOpener();
    void failedListShowsOnlyTheHeader();

private:
    KmrSwitchCouriersPage *openList(SandboxSession &session, const NameIndex &current);
};

void TestCouriers::initTestCase()
{
    // The tab roots' own requests are not this screen's business.
    shopOrdersInit();
    // Done once for the whole test case; cleanup() only resets the device profile.
    useQuietTabRoots(false);
}

void TestCouriers::cleanup()
{
    // Restores the device profile after each test, so a profile set by one test is not left for
    // the next.
    DeviceProfile::reset();
}

void TestCouriers::sectionOfAName_data()
{
    // Each row gives a name and the section sectionOf() must put it in; every case that is not a
    // Chinese name or an all-Latin name goes to "#".
    QTest::addColumn<JsonValue>("name");
    QTest::addColumn<QString>("section");

    QTest::newRow("Chinese") << JsonValue("张伟") << "Z";
    QTest::newRow("Chinese, A") << JsonValue("阿杰") << "A";
    QTest::newRow("Latin") << JsonValue("tom") << "T";
    // A Latin first letter is not enough: a name that goes on in Chinese goes to "#".
    QTest::newRow("Latin then Chinese") << JsonValue("A李") << "#";
    QTest::newRow("digit") << JsonValue("7号") << "#";
    QTest::newRow("ASCII digit") << JsonValue("9x") << "#";
    QTest::newRow("empty") << JsonValue("") << "#";
    QTest::newRow("absent") << JsonValue() << "#";
    QTest::newRow("number") << JsonValue::fromNumberText(QStringLiteral("42")) << "#";
    QTest::newRow("kana") << JsonValue("さくら") << "#";
}

void TestCouriers::sectionOfAName()
{
    QFETCH(JsonValue, name);
    QFETCH(QString, section);
    NameIndex e;
    // sectionOf() reads only the name in lastName; the id is left unset.
    e.lastName = name;
    QCOMPARE(KmrSwitchCouriersPage::sectionOf(e), section);
}

void TestCouriers::sectionsOrderedByIdAndLetter()
{
    // Worked example: "bob" goes to B, "Zed", "张三" and "赵六" to Z, "#号" and the nameless courier to
    // "#", which comes last.
    const QList<CourierRow> rows = KmrSwitchCouriersPage::sectioned(
        {courier(JsonValue("30"), JsonValue("赵六")), courier(JsonValue("12"), JsonValue("Zed")),
         courier(JsonValue("5"), JsonValue("#号")), courier(JsonValue("20"), JsonValue("张三")),
         courier(JsonValue("7"), JsonValue("bob")), courier(JsonValue("3"), JsonValue())});
    QStringList got;
    for (const CourierRow &row : rows)
        got.append(row.section + QLatin1Char(':') + row.entry.firstName.text());
    // Letters in order then "#"; within a section by the id's text ("12" < "20" < "30"); no empty
    // sections.
    QCOMPARE(got, (QStringList{"B:7", "Z:12", "Z:20", "Z:30", "#:3", "#:5"}));
    // originIndex is the courier's position in the input: "Zed" is the second one given, index 1.
    QCOMPARE(rows.at(1).entry.originIndex, 1);
    QCOMPARE(rows.at(1).entry.lastName.text(), QStringLiteral("Zed"));
    QVERIFY(KmrSwitchCouriersPage::sectioned({}).isEmpty());
}

void TestCouriers::layoutByDevice()
{
    // A 320×480 phone gets the smallest header and rows.
    const CouriersFrames small = KmrSwitchCouriersPage::framesFor({DeviceProfile::Idiom::Phone, {320, 480}});
    QCOMPARE(small.headerHeight, 35.0);
    QCOMPARE(small.headerFontSize, 13);
    QCOMPARE(small.headerTitleCenterX, 55.0);
    QCOMPARE(small.rowHeight, 37.0);
    QCOMPARE(small.markY, 8.0);
    const CouriersFrames five = KmrSwitchCouriersPage::framesFor({DeviceProfile::Idiom::Phone, {320, 568}});
    // A 320×568 phone differs from 320×480 only in where the header title is centred, 50 against
    // 55.
    QCOMPARE(five.headerTitleCenterX, 50.0);
    QCOMPARE(five.rowHeight, 37.0);
    const CouriersFrames large = KmrSwitchCouriersPage::framesFor({DeviceProfile::Idiom::Phone, {375, 667}});
    // From 375×667 on, a phone gets the default frames, with a 44-point header.
    QCOMPARE(large, CouriersFrames());
    QCOMPARE(large.headerHeight, 44.0);
    QCOMPARE(KmrSwitchCouriersPage::framesFor({DeviceProfile::Idiom::Pad, {768, 1024}}).rowHeight, 42.0);
}

KmrSwitchCouriersPage *TestCouriers::openList(SandboxSession &session, const NameIndex &current)
{
    AppDelegate *app = session.env.app();
    app->showHomePage();
    app->window()->selectTab(0);
    auto *page = qobject_cast<KmrSwitchCouriersPage *>(
        ScreenRegistry::create(QStringLiteral("KmrSwitchCouriersPage"),
                               {{QStringLiteral("courier"), QVariant::fromValue(current)}}));
    if (!page)
        return nullptr;
    // Set before the push, as the order screens push this list.
    page->setHidesBottomBarWhenPushed(true);
    return app->window()->push(page) ? page : nullptr;
}

void TestCouriers::listFromTheSandbox()
{
    SandboxSession session;
    QVERIFY(session.isRunning());
    KmrSwitchCouriersPage *page = openList(session, NameIndex());
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("配送员列表"));
    // The list loads after the push; the count rises above 0 once the sandbox answer has arrived.
    QVERIFY(waitUntil([page] { return page->couriers()->count() > 0; }));
    // Nine demo couriers in eight sections, in letter order; only Z holds two, 张伟 before 赵敏.
    QCOMPARE(page->sectionsArray(), (QStringList{"A", "C", "H", "J", "L", "T", "W", "Z"}));
    QStringList names;
    for (const QList<NameIndex> &section : page->coureiersList()) {
        QStringList inSection;
        for (const NameIndex &e : section)
            inSection.append(e.lastName.text());
        names.append(inSection.join(u','));
    }
    QCOMPARE(names, (QStringList{"阿杰", "陈静", "黄磊", "Jack Li", "李强", "Tom", "王芳", "张伟,赵敏"}));
    // Opened with an empty entry, no row is marked.
    QCOMPARE(page->markedRow(), -1);
}

void TestCouriers::choicesGoBackToTheOpener_data()
{
    QTest::addColumn<QString>("current"); // the opener's courier id ("" for none)
    QTest::addColumn<QString>("tap");     // a courier id tapped ("" for none)
    QTest::addColumn<QString>("leave");   // "back" or "header"
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("chosenId"); // "" for no courier
    QTest::addColumn<QString>("title");

    // Only a tap or the header reports a choice; the header always reports no courier with the
    // title "默认系统", whatever was tapped before.
    QTest::newRow("tap and back") << ""
                                  << "2003"
                                  << "back" << true << "2003"
                                  << "李强";
    QTest::newRow("back without a tap keeps the courier") << "2003"
                                                          << ""
                                                          << "back" << false << ""
                                                          << "";
    QTest::newRow("back without a tap, none chosen") << ""
                                                     << ""
                                                     << "back" << false << ""
                                                     << "";
    QTest::newRow("another courier") << "2003"
                                     << "2006"
                                     << "back" << true << "2006"
                                     << "赵敏";
    QTest::newRow("header") << "2003"
                            << "2006"
                            << "header" << true << ""
                            << "默认系统";
}

void TestCouriers::choicesGoBackToTheOpener()
{
    QFETCH(QString, current);
    QFETCH(QString, tap);
    QFETCH(QString, leave);
    QFETCH(bool, reported);
    QFETCH(QString, chosenId);
    QFETCH(QString, title);

    SandboxSession session;
    QVERIFY(session.isRunning());
    // Marking goes by the id alone, so the name given here is never compared.
    const NameIndex opened = current.isEmpty() ? NameIndex() : entry(qPrintable(current), "?");
    KmrSwitchCouriersPage *page = openList(session, opened);
    QVERIFY(page);
    NavigationStack *stack = page->navigationController();
    // The spy is attached before the list loads, so every signal from this point on is counted.
    QSignalSpy chosen(page, &KmrSwitchCouriersPage::courierChosen);
    QVERIFY(waitUntil([page] { return page->couriers()->count() == 9; }));
    // The opener's courier is marked.
    const int currentRow = current.isEmpty() ? -1 : page->couriers()->indexOf("courier_id", current);
    QCOMPARE(page->markedRow(), currentRow);

    if (!tap.isEmpty()) {
        const int row = page->couriers()->indexOf("courier_id", tap);
        QVERIFY(row >= 0);
        page->didSelectRow(row);
        QCOMPARE(page->markedRow(), row);
        QCOMPARE(stack->topScreen(), page); // the screen stays
    }
    if (leave == QLatin1String("header"))
        page->haedClick();
    else
        page->backClick();
    // Either way out pops the list, leaving the tab's root alone on the stack.
    QCOMPARE(stack->depth(), 1);
    QCOMPARE(chosen.size(), reported ? 1 : 0);
    if (reported) {
        // The signal's first argument is the chosen entry and its second the title for the opener.
        const NameIndex got = chosen.at(0).at(0).value<NameIndex>();
        QCOMPARE(got.firstName.text(), chosenId);
        // With the header the id is an empty value, not merely empty text.
        QCOMPARE(got.firstName.isEmptyValue(), chosenId.isEmpty());
        QCOMPARE(chosen.at(0).at(1).toString(), title);
    }
}

void TestCouriers::failedListShowsOnlyTheHeader()
{
    SandboxSession session;
    QVERIFY(session.isRunning());
    // The list request fails with an error code, yet the list stays silent: no toast.
    session.sim(QStringLiteral("/sim/fail"),
                JsonObject{{"method", "courier.get_list"}, {"errcode", 40030}, {"message", "x"}});
    KmrSwitchCouriersPage *page = openList(session, entry("2001", "张伟"));
    QVERIFY(page);
    QTest::qWait(500);
    QCOMPARE(page->couriers()->count(), 0);
    QVERIFY(ToastService::instance()->history().isEmpty());
    QSignalSpy chosen(page, &KmrSwitchCouriersPage::courierChosen);
    // The header still works with no couriers loaded, and reports the default.
    page->haedClick();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(1).toString(), QStringLiteral("默认系统"));
}

QTEST_MAIN(TestCouriers)
#include "tst_couriers.moc"
