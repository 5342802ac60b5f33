#pragma once

#include "jsonvalue.h"
#include "kmrbasecontroller.h"

#include <QtQml/qqmlregistration.h>

// One message: its title, time and text. Opened from the message centre and by a message notice,
// with the message's id ("message_id", as the service gave it, or as the notice's text).
class MessageDetailController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message_id READ messageIdText WRITE setMessageIdText)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY messageChanged)
    Q_PROPERTY(QString message_title READ messageTitle NOTIFY messageChanged)
    Q_PROPERTY(QString create_time READ createTime NOTIFY messageChanged)
    Q_PROPERTY(QString content READ content NOTIFY messageChanged)

public:
    static const QString Title;       // "消息详情"
    static const QString NoIdText;    // "消息ID为空"
    static const QString DeletedText; // "此消息详情已被删除或没有消息详情"

    explicit MessageDetailController(QObject *parent = nullptr);

    JsonValue messageId() const { return m_messageId; }
    void setMessageId(const JsonValue &id) { m_messageId = id; }
    // The argument by name: the id as text (a notice's id), sent as a text.
    QString messageIdText() const { return m_messageId.text(); }
    void setMessageIdText(const QString &id) { m_messageId = JsonValue(id); }

    bool isLoaded() const { return m_loaded; }
    QString messageTitle() const { return m_info.title.text(); }
    QString createTime() const { return m_info.create_time.text(); }
    QString content() const { return m_info.content.text(); }

    // The base's load steps, white, the title, then the message.
    void viewDidLoad() override;
    // Asks for the message; without an id (none, or empty) says so and asks nothing.
    void getMessageDetail();
    void initViewWithInfo(const MessageInfo &info);

    void opSuccess(const QVariant &result) override;
    // The failure's text (or "请求返回异常") as a 3-second toast.
    void opFail(const std::optional<QString> &message) override;

signals:
    void messageChanged();

private:
    JsonValue m_messageId;
    MessageInfo m_info;
    bool m_loaded = false;
};
