/*
 * Cancels an order: the screen keeps the checked reason in m_cancelType, and click(1) sends it
 * through a CancelOrderRequest that outlives the screen. The receiver first tells the opener
 * through its CancelOrderDelegate, then tells the screen through cancelled() or cancelFailed()
 * only while the screen still exists. m_cancelling and the disabled button keep a second request
 * from starting until the answer arrives.
 */
#include "cancelordercontroller.h"

#include "buttons.h"
#include "cancelorderdelegate.h"
#include "kmrlayout.h"
#include "navigationstack.h"
#include "operations.h"
#include "requestparams.h"

const QString CancelOrderController::Title = QStringLiteral("取消订单");
const QString CancelOrderController::SuccessText = QStringLiteral("取消成功");
const QStringList CancelOrderController::Reasons = {QStringLiteral("顾客取消"), QStringLiteral("发错货"),
                                                    QStringLiteral("送货延迟"), QStringLiteral("商品破损")};

// The cancel request's own receiver, so that its answer outlives the screen: a success reaches the
// opener even after the screen has closed. It goes with its answer, or with the opener.
class CancelOrderRequest : public QObject, public QvOperationDelegate
{
public:
    // With an opener it becomes the parent, so the receiver lives on after the screen is
    // destroyed. The order id and index are copied now, so later changes on the screen do not
    // alter what the opener hears.
    CancelOrderRequest(CancelOrderController *screen, QObject *opener)
        : QObject(opener ? opener : screen), m_screen(screen), m_opener(opener), m_orderId(screen->orderId()),
          m_index(screen->index())
    {
    }

    void opSuccess(const QVariant &result) override
    {
        Q_UNUSED(result)
        if (auto *opener = dynamic_cast<CancelOrderDelegate *>(m_opener.data()))
            opener->callBack(m_index, m_orderId);
        // The QPointer is null once the screen is gone, so a closed screen gets no toast or
        // navigation.
        if (m_screen)
            m_screen->cancelled();
        deleteLater();
    }
    void opFail(const std::optional<QString> &message) override
    {
        if (m_screen)
            m_screen->cancelFailed(message);
        deleteLater();
    }
    void opFailForErrorCode(qint64 code) override
    {
        // After the relogin alert it counts as a failure without a message, which re-enables the
        // button but shows no toast.
        KmrBaseController::raiseReloginAlert(code);
        opFail(std::nullopt);
    }

private:
    QPointer<CancelOrderController> m_screen;
    QPointer<QObject> m_opener;
    QString m_orderId;
    int m_index;
};

CancelOrderController::CancelOrderController(QObject *parent) : KmrBaseController(parent) {}

CancelOrderController::~CancelOrderController() = default;

void CancelOrderController::setOrderId(const QString &orderId)
{
    if (m_orderId == orderId)
        return;
    m_orderId = orderId;
    emit orderChanged();
}

void CancelOrderController::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit orderChanged();
}

void CancelOrderController::viewDidLoad()
{
    setNavigationLeft(BackImage, [this] { click(0); });
    setTitle(Title);
    setBackgroundColor(KmrLayout::colorWithHex(0xF0F0F0));
    // The button sits below the reason rows: 4 reasons × 42 + 30 = 198.
    m_bindBtn = buttonString(QStringLiteral("确定"), Reasons.size() * RowHeight + 30, [this] { click(1); });
}

void CancelOrderController::didSelectRow(int row)
{
    // Rows outside the list are ignored.
    if (row < 0 || row >= Reasons.size())
        return;
    m_currentSelect = row;
    toggle(row);
}

void CancelOrderController::checkBtnClick(int row)
{
    if (row < 0 || row >= Reasons.size())
        return;
    toggle(row);
}

void CancelOrderController::toggle(int row)
{
    // Reasons are numbered from 1, so row 2 gives 3, and tapping row 2 again gives -1.
    m_cancelType = m_cancelType == row + 1 ? -1 : row + 1;
    emit cancelTypeChanged();
}

void CancelOrderController::click(int tag)
{
    if (tag == 1 && m_cancelling)
        return; // one cancel per tap; the answer decides where the screen goes
    // Without a reason or an order id, "确定" goes back like the back button.
    if (tag == 1 && m_cancelType != -1 && !m_orderId.isEmpty())
        cancelOrder();
    else
        pop(true);
}

void CancelOrderController::cancelOrder()
{
    // Also guards direct calls that bypass click().
    if (m_cancelling)
        return;
    m_cancelling = true;
    if (m_bindBtn)
        m_bindBtn->setEnabled(false);
    // The receiver belongs to the opener, or to this screen when there is none, and deletes itself
    // once an answer arrives.
    auto *receiver = new CancelOrderRequest(this, m_delegate);
    auto op = makeOperation<CancleOrderOPeration>(
        receiver, RequestParams::orderCancel(JsonValue(m_orderId), m_cancelType));
    setOperation(op);
    op->executeOp();
}

void CancelOrderController::cancelled()
{
    m_cancelling = false;
    // Closed meanwhile: the opener has heard of it; nothing to show.
    if (!navigationController())
        return;
    makeToast(SuccessText, 2.0);
    pop(true);
}

void CancelOrderController::cancelFailed(const std::optional<QString> &message)
{
    // A toast needs both a message and a screen still on a navigation stack.
    m_cancelling = false;
    if (m_bindBtn)
        m_bindBtn->setEnabled(true);
    if (message && navigationController())
        makeToast(message);
}
