/*
 * Builds the courier picker. The frames are fixed from the device at construction, and viewDidLoad
 * sends "courier.get_list". opSuccess turns the answer into sorted CourierRows in the model, and
 * sectionsArray and coureiersList regroup the model's consecutive rows by section. The opener's
 * courier, given through setCourier, is marked by matching its id against each row's courier_id.
 * didSelectRow records the tap, and backXx and haedClick emit courierChosen before popping.
 */
#include "kmrswitchcourierspage.h"

#include "deviceprofile.h"
#include "operations.h"
#include "recordlistmodel.h"
#include "requestparams.h"

#include <algorithm>

const QString KmrSwitchCouriersPage::Title = QStringLiteral("配送员列表");
const QString KmrSwitchCouriersPage::HeaderTitle = QStringLiteral("系统默认配送");
const QString KmrSwitchCouriersPage::DefaultTitle = QStringLiteral("默认系统");

QVariantMap CourierRow::toVariantMap() const
{
    // These keys are the model's roles; markedRow looks rows up by "courier_id", which holds the
    // id.
    return {{QStringLiteral("section"), section},
            {QStringLiteral("courier_name"), entry.lastName.text()},
            {QStringLiteral("courier_id"), entry.firstName.text()}};
}

KmrSwitchCouriersPage::KmrSwitchCouriersPage(QObject *parent)
    : KmrBaseController(parent), m_couriers(RecordListModel::of<CourierRow>(this)),
      m_frames(framesFor(DeviceProfile::current()))
{
}

KmrSwitchCouriersPage::~KmrSwitchCouriersPage() = default;

CouriersFrames KmrSwitchCouriersPage::framesFor(const DeviceProfile &device)
{
    CouriersFrames frames;
    // Only small phones get these values; every other device keeps the defaults 44, 15, 32.5, 42
    // and 12.
    if (device.isPhoneLike() && device.longSide() <= 568) {
        frames.headerHeight = 35;
        frames.headerFontSize = 13;
        // The title moved left by a left inset of 100 - W (110 - W below 568): centred at half the
        // inset's remainder.
        frames.headerTitleCenterX = device.longSide() < 568 ? 55 : 50;
        frames.rowHeight = 37;
        frames.markY = 8;
    }
    return frames;
}

QString KmrSwitchCouriersPage::sectionOf(const NameIndex &entry)
{
    const QString key = entry.getLastName();
    // An empty key lands in "#", as does any first character outside A to Z.
    if (key.isEmpty())
        return QStringLiteral("#");
    // Upper-casing puts "bao…" under "B".
    const QChar first = key.front().toUpper();
    return first >= u'A' && first <= u'Z' ? QString(first) : QStringLiteral("#");
}

QList<CourierRow> KmrSwitchCouriersPage::sectioned(const QList<CourierInfo> &couriers)
{
    QList<CourierRow> rows;
    rows.reserve(couriers.size());
    for (qsizetype i = 0; i < couriers.size(); ++i) {
        CourierRow row;
        row.entry.lastName = couriers.at(i).courier_name;
        row.entry.firstName = couriers.at(i).courier_id;
        // originIndex keeps the service's position after sorting.
        row.entry.originIndex = i;
        row.section = sectionOf(row.entry);
        // A to Z are sections 0 to 25, "#" the last.
        row.entry.sectionNum = row.section == QLatin1String("#") ? 26 : row.section.front().unicode() - u'A';
        rows.append(row);
    }
    // Because the sort is stable, rows whose ids match ignoring case stay in the service's order.
    std::stable_sort(rows.begin(), rows.end(), [](const CourierRow &a, const CourierRow &b) {
        if (a.entry.sectionNum != b.entry.sectionNum)
            return a.entry.sectionNum < b.entry.sectionNum;
        return a.entry.getFirstName().compare(b.entry.getFirstName(), Qt::CaseInsensitive) < 0;
    });
    return rows;
}

void KmrSwitchCouriersPage::setCourier(const NameIndex &courier)
{
    m_courier = courier;
    emit markedChanged();
}

QStringList KmrSwitchCouriersPage::sectionsArray() const
{
    QStringList titles;
    for (const CourierRow &row : m_couriers->records<CourierRow>()) {
        // This relies on the model holding rows in sectioned order; for example, sections A, A, C,
        // # give ["A", "C", "#"].
        if (titles.isEmpty() || titles.last() != row.section)
            titles.append(row.section);
    }
    return titles;
}

QList<QList<NameIndex>> KmrSwitchCouriersPage::coureiersList() const
{
    QList<QList<NameIndex>> sections;
    QString current;
    for (const CourierRow &row : m_couriers->records<CourierRow>()) {
        // The first row always opens a section, whatever its title.
        if (sections.isEmpty() || current != row.section) {
            sections.append(QList<NameIndex>());
            current = row.section;
        }
        sections.last().append(row.entry);
    }
    return sections;
}

int KmrSwitchCouriersPage::markedRow() const
{
    // With no id, no row is marked (-1).
    if (m_courier.firstName.isEmptyValue())
        return -1;
    return m_couriers->indexOf("courier_id", m_courier.firstName.text());
}

void KmrSwitchCouriersPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setNavigationLeft(BackImage, [this] { backXx(); });
    setTitle(Title);
    auto op = makeOperation<SwitchCouriersOperation>(this, RequestParams::courierGetList());
    setOperation(op);
    op->executeOp();
}

// The answer is applied only if it is the current one (see opSuccess).
void KmrSwitchCouriersPage::didSelectRow(int row)
{
    // Out-of-range rows are ignored.
    if (row < 0 || row >= m_couriers->count())
        return;
    // m_tapped never resets, so any later back emits the last tapped courier.
    m_tapped = true;
    setCourier(m_couriers->at<CourierRow>(row).entry);
}

void KmrSwitchCouriersPage::haedClick()
{
    // The empty NameIndex reaches the form as no courier.
    emit courierChosen(NameIndex(), DefaultTitle);
    pop(true);
}

void KmrSwitchCouriersPage::backXx()
{
    if (m_tapped)
        emit courierChosen(m_courier, m_courier.lastName.text());
    pop(true);
}

void KmrSwitchCouriersPage::opSuccess(const QVariant &result)
{
    if (!isCurrentAnswer())
        return;
    m_couriers->setRecords(sectioned(qvariant_cast<QList<CourierInfo>>(result)));
    // markedRow depends on the rows, so it is announced again after each load.
    emit markedChanged();
}
