/*
 * Shows the message list through a PagedList. The list's pulls request pages through its loadPage
 * signal, each answer or failure is handed back to it, and a tapped row opens that message's
 * detail.
 */
#include "messagecentercontroller.h"

#include "kmrlayout.h"
#include "messagedetailcontroller.h"
#include "operations.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "requestparams.h"

const QString MessageCenterController::Title = QStringLiteral("消息中心");
const QString MessageCenterController::EmptyText = QStringLiteral("暂无消息");

MessageCenterController::MessageCenterController(QObject *parent)
    : KmrBaseController(parent), m_messages(new PagedList(RecordListModel::of<MessageInfo>(), EmptyText,
                                                          PagedList::EmptyFirstPage::KeepsRows, this))
{
    setRole(ScreenRole::MessageCentre);
    // Every page request from the list, first or next, comes here.
    connect(m_messages, &PagedList::loadPage, this, &MessageCenterController::getMessageInfoByHttp);
}

void MessageCenterController::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setTitle(Title);
    setBackgroundColor(KmrLayout::colorWithHex(0xE6E6E6));
    headerRereshing();
}

void MessageCenterController::headerRereshing()
{
    m_messages->pullDown();
}

void MessageCenterController::footerRereshing()
{
    m_messages->pullUp();
}

void MessageCenterController::getMessageInfoByHttp(int page)
{
    auto op = makeOperation<MessageOperation>(this, RequestParams::messageGetList(page));
    // The list is told the newest request before it starts.
    m_messages->setLatest(op);
    setOperation(op);
    op->executeOp();
}

void MessageCenterController::didSelectRow(int row)
{
    // Rows outside the model are ignored; the detail gets only the message id.
    if (row < 0 || row >= m_messages->model()->count())
        return;
    auto *detail = new MessageDetailController;
    detail->setMessageId(m_messages->model()->at<MessageInfo>(row).message_id);
    detail->setHidesBottomBarWhenPushed(true);
    push(detail, true);
}

void MessageCenterController::opSuccess(const QVariant &list, qint64 total, qint64 pages)
{
    // Only the page count reaches the list; the total is not used.
    Q_UNUSED(total)
    m_messages->applyPage(list, pages);
}

void MessageCenterController::opFail(const std::optional<QString> &message)
{
    KmrBaseController::opFail(message);
    m_messages->applyFailure();
}

void MessageCenterController::refershO2OTip(const std::optional<JPushInfo> &info)
{
    // Any order notice reloads the list from the first page, whatever it carries.
    Q_UNUSED(info)
    headerRereshing();
}
