/*
 * Loads and shows one message's detail. viewDidLoad runs the base's load steps, sets white and the
 * title, then checks the id and sends the detail request through the base's operation slot. The
 * answers reach opSuccess and opFail, which drop any answer that isCurrentAnswer rejects. A
 * MessageInfo answer is stored and announced with one messageChanged; an answer of any other type
 * only shows the deleted text.
 */
#include "messagedetailcontroller.h"

#include "operations.h"
#include "requestparams.h"

const QString MessageDetailController::Title = QStringLiteral("消息详情");
const QString MessageDetailController::NoIdText = QStringLiteral("消息ID为空");
const QString MessageDetailController::DeletedText = QStringLiteral("此消息详情已被删除或没有消息详情");

MessageDetailController::MessageDetailController(QObject *parent) : KmrBaseController(parent) {}

void MessageDetailController::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setBackgroundColor(QColor(Qt::white));
    setTitle(Title);
    getMessageDetail();
}

void MessageDetailController::getMessageDetail()
{
    // An empty id names no message either.
    if (m_messageId.isEmptyValue() || m_messageId.text().isEmpty()) {
        makeToast(NoIdText, 3.0);
        return;
    }
    // The request is made and registered with setOperation before executeOp runs it.
    auto op = makeOperation<MessageDetailOperation>(this, RequestParams::messageGet(m_messageId));
    setOperation(op);
    op->executeOp();
}

void MessageDetailController::initViewWithInfo(const MessageInfo &info)
{
    m_info = info;
    // loaded turns true only here, so a failed or non-message answer leaves it false.
    m_loaded = true;
    emit messageChanged();
}

void MessageDetailController::opSuccess(const QVariant &result)
{
    if (!isCurrentAnswer())
        return;
    // An empty QVariant or any type other than MessageInfo counts as no detail.
    if (result.metaType() != QMetaType::fromType<MessageInfo>()) {
        makeToast(DeletedText, 2.0);
        return;
    }
    initViewWithInfo(result.value<MessageInfo>());
}

void MessageDetailController::opFail(const std::optional<QString> &message)
{
    if (!isCurrentAnswer())
        return;
    setHUD(false);
    makeToast(message, 3.0);
}
