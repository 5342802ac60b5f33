/*
 * Fills the rows from the full platform list, all unchecked, then asks for the shop's bound ones
 * and merges their ids into the ordered id list and the marks. Row taps flip marks and keep the
 * ids in step, and "确定" sends the ids. Whether "确定" takes taps is worked out in updateBindEnabled
 * from the two flags.
 */
#include "bindplatformcontroller.h"

#include "buttons.h"
#include "navigationstack.h"
#include "operations.h"
#include "recordlistmodel.h"
#include "requestparams.h"
#include "toastservice.h"

const QString BindPlatformController::Title = QStringLiteral("绑定平台");
const QString BindPlatformController::SuccessText = QStringLiteral("绑定成功");

namespace {
const QString Checked = QStringLiteral("1");
const QString Unchecked = QStringLiteral("2");

bool containsId(const QList<JsonValue> &ids, const QString &id)
{
    for (const JsonValue &value : ids) {
        if (value.text() == id)
            return true;
    }
    return false;
}
} // namespace

BindPlatformController::BindPlatformController(QObject *parent) : PlatformListController(Title, parent) {}

qreal BindPlatformController::tableHeight() const
{
    return platforms()->count() * RowHeight;
}

void BindPlatformController::getPlatformList()
{
    auto op = makeOperation<PlatformOPeration>(
        this, RequestParams::platformGetList(RequestParams::IdSource::Stored));
    setOperation(op);
    op->executeOp();
}

void BindPlatformController::bindPlatform()
{
    // A bind is refused while one runs or before the bound platforms are known. Setting m_binding
    // before the request keeps a second tap out.
    if (m_binding || !m_boundApplied)
        return;
    m_binding = true;
    updateBindEnabled();
    auto op = makeOperation<BindPlatformOperation>(this, RequestParams::platformBind(m_platformIdArray));
    setOperation(op);
    op->executeOp();
}

void BindPlatformController::checkBtnClick(int row)
{
    if (row < 0 || row >= platforms()->count())
        return;
    PlatformInfo platform = platforms()->at<PlatformInfo>(row);
    // Any mark other than "1" counts as unchecked, so a tap on it turns it on.
    const bool on = platform.is_enabled.text() != Checked;
    platform.is_enabled = JsonValue(on ? Checked : Unchecked);
    platforms()->replace(row, platform);
    const QString id = platform.platform_id.text();
    const bool present = containsId(m_platformIdArray, id);
    // The two guards keep each id in the list once: a present id is not appended again, and an
    // absent one is not removed.
    if (on && !present) {
        m_platformIdArray.append(platform.platform_id);
    } else if (!on && present) {
        m_platformIdArray.removeIf([&id](const JsonValue &value) { return value.text() == id; });
    }
}

void BindPlatformController::click(int tag)
{
    if (tag == 1)
        bindPlatform();
    else
        pop(true);
}

void BindPlatformController::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    if (!isCurrentAnswer())
        return;
    // An answer carrying PlatformAllOperation's tag is the full list; any other tag is taken as
    // the bind's success.
    if (tag == PlatformAllOperation::Tag) {
        QList<PlatformInfo> all = qvariant_cast<QList<PlatformInfo>>(result);
        // With no platforms the empty view shows and the button is removed, so nothing can be
        // bound.
        if (all.isEmpty()) {
            setEmptyShown(true);
            if (m_bindBtn) {
                m_bindBtn->setVisible(false);
                m_bindBtn->deleteLater();
                m_bindBtn = nullptr;
                emit bindBtnChanged();
            }
            return;
        }
        setEmptyShown(false);
        // Every row starts unchecked; the marks are set from the ids once the bound list arrives.
        for (PlatformInfo &platform : all)
            platform.is_enabled = JsonValue(Unchecked);
        platforms()->setRecords(all);
        emit tableHeightChanged();
        if (!m_bindBtn) {
            // The button sits 30 points below the rows. It is made only once, so a repeated list
            // keeps the same button.
            m_bindBtn = buttonString(QStringLiteral("确定"), tableHeight() + 30, [this] { click(1); });
            emit bindBtnChanged();
        }
        updateBindEnabled();
        // The bound list is requested only after every platform is in the model, so its marks have
        // rows to land on.
        getPlatformList();
        return;
    }
    // The bind went through.
    m_binding = false;
    updateBindEnabled();
    ToastService::instance()->makeToast(SuccessText, 1.0);
    if (NavigationStack *stack = navigationController())
        stack->popToRoot(true);
}

void BindPlatformController::opSuccess(const QVariant &result)
{
    if (!isCurrentAnswer() || !result.canConvert<QList<PlatformInfo>>())
        return;
    const QList<PlatformInfo> bound = qvariant_cast<QList<PlatformInfo>>(result);
    for (const PlatformInfo &platform : bound) {
        const QString id = platform.platform_id.text();
        // Ids with an empty value are skipped, and ids already in the list are not added twice.
        if (platform.platform_id.isEmptyValue())
            continue;
        if (!containsId(m_platformIdArray, id))
            m_platformIdArray.append(platform.platform_id);
    }
    // The marks follow the ids, including any the shop checked while the bound list was on its way.
    for (int row = 0; row < platforms()->count(); ++row) {
        PlatformInfo platform = platforms()->at<PlatformInfo>(row);
        platform.is_enabled =
            JsonValue(containsId(m_platformIdArray, platform.platform_id.text()) ? Checked : Unchecked);
        platforms()->replace(row, platform);
    }
    m_boundApplied = true;
    updateBindEnabled();
}

void BindPlatformController::opFail(const std::optional<QString> &message)
{
    if (!isCurrentAnswer())
        return;
    KmrBaseController::opFail(message);
    // Any failure clears the running bind, so "确定" takes taps again if the bound list has been
    // applied.
    m_binding = false;
    updateBindEnabled();
}

void BindPlatformController::updateBindEnabled()
{
    if (m_bindBtn)
        m_bindBtn->setEnabled(m_boundApplied && !m_binding);
}
