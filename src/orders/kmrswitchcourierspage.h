#pragma once

#include "kmrbasecontroller.h"
#include "nameindex.h"
#include "recordlistmodel.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

struct DeviceProfile;

// One row of the courier list: the courier and the title of its section.
struct CourierRow
{
    QString section;
    NameIndex entry;

    QVariantMap toVariantMap() const;
};
Q_DECLARE_METATYPE(CourierRow)

// Where the courier list's parts stand on a device.
class CouriersFrames
{
    Q_GADGET
    QML_VALUE_TYPE(couriersFrames)
    Q_PROPERTY(qreal headerHeight MEMBER headerHeight)
    Q_PROPERTY(int headerFontSize MEMBER headerFontSize)
    Q_PROPERTY(qreal headerTitleCenterX MEMBER headerTitleCenterX)
    Q_PROPERTY(qreal rowHeight MEMBER rowHeight)
    Q_PROPERTY(qreal markY MEMBER markY)

public:
    qreal headerHeight = 44;
    int headerFontSize = 15;
    qreal headerTitleCenterX = 32.5; // where the header's title is centred
    qreal rowHeight = 42;
    qreal markY = 12;

    bool operator==(const CouriersFrames &) const = default;
};

// The courier list ("配送员列表"), opened from the off-line form's courier line: the service's
// couriers in sections by the initial of their names (the pinyin initial of a Chinese name, "#" for
// the rest), each section ordered by the couriers' ids, under the header "系统默认配送".
//
// The opener gives its current courier as the argument `courier` (a NameIndex: firstName the id,
// lastName the name; an empty one for none); that courier is marked. The choice goes back through
// courierChosen(courier, title), then the screen closes:
// - back after a row was tapped: the tapped courier and its name;
// - the header: an empty NameIndex (no courier: the system assigns one) and "默认系统";
// - back without a tap: no signal; the opener keeps the courier it has.
class KmrSwitchCouriersPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NameIndex courier READ courier WRITE setCourier)
    Q_PROPERTY(RecordListModel *couriers READ couriers CONSTANT)
    Q_PROPERTY(int markedRow READ markedRow NOTIFY markedChanged)
    Q_PROPERTY(CouriersFrames frames READ frames CONSTANT)

public:
    static const QString Title;        // "配送员列表"
    static const QString HeaderTitle;  // "系统默认配送"
    static const QString DefaultTitle; // "默认系统"

    explicit KmrSwitchCouriersPage(QObject *parent = nullptr);
    ~KmrSwitchCouriersPage() override;

    static CouriersFrames framesFor(const DeviceProfile &device);
    // The section a name goes in: the upper-cased first letter of its index text when that is a
    // Latin letter, else "#".
    static QString sectionOf(const NameIndex &entry);
    // The couriers in sections: sections A to Z, then "#", only those with couriers; each section
    // ordered by the index text of the id.
    static QList<CourierRow> sectioned(const QList<CourierInfo> &couriers);

    // The marked courier: the opener's until a row is tapped, then the tapped one.
    NameIndex courier() const { return m_courier; }
    void setCourier(const NameIndex &courier);
    RecordListModel *couriers() const { return m_couriers; }
    // The section titles in order, and the rows of each.
    QStringList sectionsArray() const;
    QList<QList<NameIndex>> coureiersList() const;
    int markedRow() const;
    CouriersFrames frames() const { return m_frames; }

    // The base's load steps, back button and title, then "courier.get_list".
    void viewDidLoad() override;

    // A tap on a row: it becomes the marked courier; the screen stays.
    Q_INVOKABLE void didSelectRow(int row);
    // The header: no courier, "默认系统".
    Q_INVOKABLE void haedClick();
    // Back: the tapped courier goes back; without a tap nothing does.
    Q_INVOKABLE void backXx();
    void backClick() override { backXx(); }

    void opSuccess(const QVariant &result) override;

signals:
    void markedChanged();
    // The choice for the opener: a courier (an empty one for the system's choice) and the courier
    // line's title.
    void courierChosen(const NameIndex &courier, const QString &title);

private:
    NameIndex m_courier;
    bool m_tapped = false;
    RecordListModel *m_couriers;
    CouriersFrames m_frames;
};
