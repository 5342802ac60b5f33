#include "selectplatformcontroller.h"

#include "kmrlayout.h"
#include "operations.h"
#include "recordlistmodel.h"
#include "requestparams.h"

const QString SelectPlatformController::Title = QStringLiteral("选择平台");
const QString SelectPlatformController::EmptyText = QStringLiteral("暂无平台");

SelectPlatformController::SelectPlatformController(QObject *parent)
    : KmrBaseController(parent), m_platforms(RecordListModel::of<PlatformInfo>(this))
{
}

int SelectPlatformController::checkedRow() const
{
    if (m_chosen.platform_id.isEmptyValue())
        return -1;
    return m_platforms->indexOf("platform_id", m_chosen.platform_id.text());
}

void SelectPlatformController::setCurrentInfo(const PlatformInfo &info)
{
    m_currentInfo = info;
    choose(info);
}

void SelectPlatformController::viewDidLoad()
{
    setNavigationLeft(BackImage, [this] { click(0); });
    setTitle(Title);
    setBackgroundColor(KmrLayout::colorWithHex(0xE3E3E3));
    getPlatformListAll();
}

void SelectPlatformController::getPlatformListAll()
{
    auto op = makeOperation<PlatformAllOperation>(this, RequestParams::platformGetAll());
    setOperation(op);
    op->executeOp();
}

void SelectPlatformController::checkBtnClick(int row)
{
    if (row < 0 || row >= m_platforms->count())
        return;
    const bool wasChosen = row == checkedRow();
    const PlatformInfo platform = m_platforms->at<PlatformInfo>(row);
    choose(wasChosen ? PlatformInfo() : platform);
    if (m_clickDelegate) {
        QMetaObject::invokeMethod(m_clickDelegate, "callBack",
                                  Q_ARG(QVariant, wasChosen ? QVariant() : QVariant::fromValue(platform)));
    }
}

void SelectPlatformController::click(int tag)
{
    Q_UNUSED(tag)
    pop(true);
}

void SelectPlatformController::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(tag)
    if (!isCurrentAnswer())
        return;
    const QList<PlatformInfo> all = qvariant_cast<QList<PlatformInfo>>(result);
    setEmptyShown(all.isEmpty());
    if (all.isEmpty())
        return;
    m_platforms->setRecords(all);
    emit checkedRowChanged();
}

void SelectPlatformController::setEmptyShown(bool shown)
{
    if (m_emptyShown == shown)
        return;
    m_emptyShown = shown;
    emit emptyShownChanged();
}

void SelectPlatformController::choose(const PlatformInfo &info)
{
    m_chosen = info;
    emit checkedRowChanged();
}
