/*
 * Shared base of the platform screens. viewDidLoad skips the base's load steps and sets the back
 * button, the constructor's title and the grey background, then asks for every platform. The model
 * belongs to this object. Subclasses show the empty text through setEmptyShown.
 */
#include "platformlistcontroller.h"

#include "kmrlayout.h"
#include "operations.h"
#include "requestparams.h"

const QString PlatformListController::EmptyText = QStringLiteral("暂无平台");

PlatformListController::PlatformListController(const QString &title, QObject *parent)
    : KmrBaseController(parent), m_title(title), m_platforms(RecordListModel::of<PlatformInfo>(this))
{
}

void PlatformListController::viewDidLoad()
{
    setNavigationLeft(BackImage, [this] { click(0); });
    setTitle(m_title);
    setBackgroundColor(KmrLayout::colorWithHex(0xE3E3E3));
    getPlatformListAll();
}

void PlatformListController::click(int tag)
{
    // Every tag leads back, not only 0.
    Q_UNUSED(tag)
    pop(true);
}

void PlatformListController::getPlatformListAll()
{
    auto op = makeOperation<PlatformAllOperation>(this, RequestParams::platformGetAll());
    setOperation(op);
    op->executeOp();
}

void PlatformListController::setEmptyShown(bool shown)
{
    // A repeated value emits nothing, so bindings on emptyShown do not re-run.
    if (m_emptyShown == shown)
        return;
    m_emptyShown = shown;
    emit emptyShownChanged();
}
