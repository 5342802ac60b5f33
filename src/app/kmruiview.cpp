/*
 * Gives content views their screen by walking up the QObject parent chain, builds action buttons
 * the same way screens do, and sends toasts and re-login alerts through the shared services with
 * the view's own expired-session text.
 */
#include "kmruiview.h"

#include "kmrbasecontroller.h"
#include "kmrlayout.h"
#include "toastservice.h"
#include "viewcontroller.h"

const QString KmrUIView::SessionExpiredText = QStringLiteral("登录会话过期,请重新登录");

KmrUIView::KmrUIView(QObject *parent) : QObject(parent) {}

KmrUIView::~KmrUIView() = default;

ViewController *KmrUIView::screen() const
{
    // The nearest ancestor is used, so a view nested in another view still reaches its screen.
    for (QObject *o = parent(); o; o = o->parent()) {
        if (auto *vc = qobject_cast<ViewController *>(o))
            return vc;
    }
    return nullptr;
}

ActionButton *KmrUIView::buttonString(const QString &title, qreal y, ButtonModel::Action action)
{
    return new ActionButton(title, KmrLayout::actionButtonFrame(DeviceProfile::current(), y),
                            std::move(action), this);
}

void KmrUIView::opFailForErrorCode(qint64 code)
{
    KmrBaseController::raiseReloginAlert(code, SessionExpiredText);
    // opFail is virtual, so the view's own override runs.
    opFail(std::nullopt);
}

void KmrUIView::makeToast(const std::optional<QString> &message, double seconds)
{
    // A view with no screen ancestor passes nullptr as the anchor.
    ToastService::instance()->makeToast(message, seconds, ToastService::Center, screen());
}
