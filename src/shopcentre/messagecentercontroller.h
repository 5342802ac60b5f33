#pragma once

#include "kmrbasecontroller.h"
#include "pagedlist.h"

#include <QtQml/qqmlregistration.h>

// The message centre: the shop's messages, twenty a page, in the order the service gives them;
// pull down for page 1, pull up for the next page. A tap opens the message's detail. A message
// notice refreshes it while it is on show.
class MessageCenterController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PagedList *messages READ messages CONSTANT)

public:
    static const QString Title;     // "消息中心"
    static const QString EmptyText; // "暂无消息"
    static constexpr int PageSize = 20;

    explicit MessageCenterController(QObject *parent = nullptr);

    PagedList *messages() const { return m_messages; }

    // The base's load steps, the title and the list's grey, then page 1 at once.
    void viewDidLoad() override;

    // Pull down: page 1; pull up: the next page (while there is one).
    Q_INVOKABLE void headerRereshing();
    Q_INVOKABLE void footerRereshing();
    // Sends "message.get_list" for the page.
    void getMessageInfoByHttp(int page);
    // A tap on a row opens that message.
    Q_INVOKABLE void didSelectRow(int row);

    void opSuccess(const QVariant &list, qint64 total, qint64 pages) override;
    void opFail(const std::optional<QString> &message) override;
    // Any message notice loads page 1 again.
    void refershO2OTip(const std::optional<JPushInfo> &info) override;

private:
    PagedList *m_messages;
};
