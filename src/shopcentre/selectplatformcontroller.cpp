/*
 * Keeps the picker's choice as a record rather than a row number, so each list reload or tap finds
 * the checked row again by platform_id. setCurrentInfo seeds both the opener's record and the
 * choice. checkBtnClick toggles the choice and reports it to the delegate. Each list answer
 * replaces the rows and signals that the checked row may have moved.
 */
#include "selectplatformcontroller.h"

#include "clickbackdelegate.h"
#include "operations.h"
#include "recordlistmodel.h"
#include "requestparams.h"

const QString SelectPlatformController::Title = QStringLiteral("选择平台");

SelectPlatformController::SelectPlatformController(QObject *parent) : PlatformListController(Title, parent) {}

int SelectPlatformController::checkedRow() const
{
    // A record with no platform_id is the empty choice, so no row is looked up.
    if (m_chosen.platform_id.isEmptyValue())
        return -1;
    return platforms()->indexOf("platform_id", m_chosen.platform_id.text());
}

void SelectPlatformController::setCurrentInfo(const PlatformInfo &info)
{
    m_currentInfo = info;
    choose(info);
}

void SelectPlatformController::checkBtnClick(int row)
{
    // Rows outside the list are ignored, and neither the choice nor the delegate changes.
    if (row < 0 || row >= platforms()->count())
        return;
    // Compared before choose() replaces m_chosen. For example, tapping row 2 while row 2 is
    // checked clears the choice and sends an invalid QVariant.
    const bool wasChosen = row == checkedRow();
    const PlatformInfo platform = platforms()->at<PlatformInfo>(row);
    choose(wasChosen ? PlatformInfo() : platform);
    // If the delegate is gone (the QPointer reads null) or is not a ClickBackDelegate, nothing is
    // reported, but the choice has already changed.
    if (auto *opener = dynamic_cast<ClickBackDelegate *>(m_clickDelegate.data()))
        opener->callBack(wasChosen ? QVariant() : QVariant::fromValue(platform));
}

void SelectPlatformController::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(tag)
    if (!isCurrentAnswer())
        return;
    const QList<PlatformInfo> all = qvariant_cast<QList<PlatformInfo>>(result);
    // An empty answer shows the empty state and keeps the rows already shown.
    setEmptyShown(all.isEmpty());
    if (all.isEmpty())
        return;
    platforms()->setRecords(all);
    // The rows were replaced, so the chosen platform may now sit on another row.
    emit checkedRowChanged();
}

void SelectPlatformController::choose(const PlatformInfo &info)
{
    m_chosen = info;
    emit checkedRowChanged();
}
