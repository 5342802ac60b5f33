/*
 * Holds the order search form and turns it into a SearchInfo for the results screen. The day
 * picker reports each chosen day to dayChosen with the tag it was opened with, 1 for the start and
 * 2 for the end. The platform picker is made by name from the screen registry, with this
 * controller as its clickDelegate, and reports back through callBack. click handles every tap of
 * the form; tag 5 builds a new results screen from searchInfo() each time, so the form's values
 * stay for later searches.
 */
#include "ordersearchcontroller.h"

#include "kmrlayout.h"
#include "nsutil.h"
#include "screenregistry.h"
#include "searchresultcontroller.h"

const QString OrderSearchController::Title = QStringLiteral("任意搜索条件");
const QString OrderSearchController::PlatformText = QStringLiteral("选择平台");
const QString OrderSearchController::PickerScreen = QStringLiteral("SelectPlatformController");

OrderSearchController::OrderSearchController(QObject *parent)
    : KmrBaseController(parent), m_dayPicker(new DayPicker(this))
{
    connect(m_dayPicker, &DayPicker::chosen, this, &OrderSearchController::dayChosen);
}

QString OrderSearchController::platformTitle() const
{
    // Without a platform_id no platform is chosen, so the prompt shows instead of a name.
    return m_info.platform_id.isEmptyValue() ? PlatformText : m_info.platform_name.text();
}

void OrderSearchController::setOrderNo(const QString &text)
{
    // An unchanged value emits nothing.
    if (m_orderNo == text)
        return;
    m_orderNo = text;
    emit fieldsChanged();
}

void OrderSearchController::setPhoneNo(const QString &text)
{
    if (m_phoneNo == text)
        return;
    m_phoneNo = text;
    emit fieldsChanged();
}

SearchInfo OrderSearchController::searchInfo() const
{
    SearchInfo info;
    // The days are kept dotted for the buttons, but the request takes dashes, so "yyyy.MM.dd" goes
    // out as "yyyy-MM-dd". The copy is needed because replace changes its string in place and this
    // method is const.
    info.start_date = JsonValue(QString(m_startDay).replace(u'.', u'-'));
    info.end_date = JsonValue(QString(m_endDay).replace(u'.', u'-'));
    info.platform_id = m_info.platform_id;
    // "1" when the collect check is on, "2" when it is off.
    info.is_collect = JsonValue(m_collect ? QStringLiteral("1") : QStringLiteral("2"));
    info.order_no = JsonValue(m_orderNo);
    info.phone_no = JsonValue(m_phoneNo);
    return info;
}

void OrderSearchController::viewDidLoad()
{
    setNavigationLeft(BackImage, [this] { click(0); });
    setTitle(Title);
    setBackgroundColor(KmrLayout::colorWithHex(0xF0F0F0));
    // Both days start at today, in the dotted form.
    m_startDay = m_endDay = NSUtil::getNowDateFormatToPoint();
    emit daysChanged();
}

void OrderSearchController::click(int tag)
{
    switch (tag) {
    case 0:
        // The day picker is closed before the screen pops.
        m_dayPicker->close();
        pop(true);
        break;
    case 1:
    case 2:
        // The picker opens on that day's current value and keeps the tag, so its answer sets the
        // right day.
        m_dayPicker->openOn(tag == 1 ? m_startDay : m_endDay, tag);
        break;
    case 3: {
        ViewController *picker = ScreenRegistry::create(
            PickerScreen, {{QStringLiteral("clickDelegate"), QVariant::fromValue<QObject *>(this)},
                           {QStringLiteral("currentInfo"), QVariant::fromValue(m_info)}});
        // The registry gives null for a screen it cannot make, and then nothing is pushed.
        if (picker)
            push(picker, true);
        break;
    }
    case 4:
        m_collect = !m_collect;
        emit collectChanged();
        break;
    case 5: {
        auto *results = new SearchResultController;
        results->setSearchInfo(searchInfo());
        results->setHidesBottomBarWhenPushed(true);
        push(results, true);
        break;
    }
    default:
        break;
    }
}

void OrderSearchController::dayChosen(int tag, const QString &day)
{
    // The picker reports dashes; the buttons show dots. Any tag other than 1 sets the end day.
    const QString dotted = QString(day).replace(u'-', u'.');
    if (tag == 1)
        m_startDay = dotted;
    else
        m_endDay = dotted;
    emit daysChanged();
}

void OrderSearchController::callBack(const QVariant &platform)
{
    // Anything that is not a PlatformInfo clears the choice, so platformTitle shows the prompt
    // again.
    m_info = platform.canConvert<PlatformInfo>() ? qvariant_cast<PlatformInfo>(platform) : PlatformInfo();
    emit platformChanged();
}
