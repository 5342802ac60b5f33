#pragma once

#include "answertext.h"
#include "jsonvalue.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The answer log ("====" and the answer text). Off unless switched on, as with
// QT_LOGGING_RULES="shop.service.answers.debug=true": answers hold customers' names, phones and
// addresses.
Q_DECLARE_LOGGING_CATEGORY(lcServiceAnswers)

// Callbacks of a service request. Every callback is optional and arrives on the main thread.
// A delegate is a QObject that also derives from this class; a request never calls back into a
// delegate that has been destroyed.
//
// Results travel as QVariant: a record (a registered gadget), a QList of records, a JsonValue
// (a dictionary or the whole envelope), a QString, or an invalid QVariant for "nothing".
class QvOperationDelegate
{
public:
    virtual ~QvOperationDelegate() = default;
    virtual void opSuccess(const QVariant &result) { Q_UNUSED(result) }
    virtual void opFail(const std::optional<QString> &message) { Q_UNUSED(message) }
    virtual void opFailForErrorCode(qint64 code) { Q_UNUSED(code) }
    virtual void opSuccess(const QVariant &list, qint64 total, qint64 pages)
    {
        Q_UNUSED(list)
        Q_UNUSED(total)
        Q_UNUSED(pages)
    }
    virtual void opSuccess(const QVariant &result, const std::optional<QString> &tag)
    {
        Q_UNUSED(result)
        Q_UNUSED(tag)
    }
};

// The request's info: the endpoint and the signed body. A body that could not be signed is
// marked, so that the request fails instead of turning into a GET.
struct OpInfo
{
    QUrl url;
    std::optional<QString> body;
    bool signFailed = false;
    // Whether the transport may send the body again by itself when the connection closed before
    // any answer. Only the service method table grants it (a read-only method); a request made
    // otherwise is sent once.
    bool mayResend = false;

    // The endpoint from the configuration and the body signed for this method and parameters; the
    // method's resending as the service method table gives it (a name the table lacks is warned
    // about and sent once).
    static OpInfo forMethod(const QString &method, const JsonObject &params);
};

// What a request class reads of a success's "data". A success (errcode 10000) whose "data" is
// absent, null or not of that kind is malformed: it takes the failure road with no text, as an
// unreadable answer does, so that a screen keeps what it shows. An answer without a body (an empty
// 200, a 204) has no "data": only a class that reads nothing of it, or takes no "data" as a value
// (FlagOrNone), sees it as a success.
enum class AnswerData : quint8
{
    Unread,        // nothing of it: any "data", none included
    Object,        // an object
    List,          // an object whose "list" is an array (an empty one included)
    Flag,          // a value with a boolean reading: a boolean, a number or a text
    FlagOrNone,    // a flag, or no value at all (absent or null), which reads as false
    ObjectOrArray, // an object, or an array (the service's "no such record")
    Shop,          // the shop the client keeps across launches: an object holding its "shop_id"
                   // (ShopInfo::holdsShop), within the bounds of what the client stores
                   // (UserDefaults::keepsWithinBounds)
    SignIn,        // a sign-in: an object holding "shop_id" and a "shop_session" text
                   // (UserInfo::holdsSignIn), within the bounds of what the client stores
    Figures,       // statistics: an object holding at least one figure (StatsInfo::holdsFigures)
};

// The record of the response envelope.
struct ResultInfo
{
    bool _success = false; // boolean reading of "_success"
    qint64 _errcode = 0;   // integer reading of "errcode"
    JsonValue _message;    // "message" unchanged
    JsonValue _data;       // "data" unchanged
    JsonValue ID;          // "id"
    JsonValue name;        // "name"

    static ResultInfo infoFromDict(const JsonValue &dict); // a non-object gives an empty record
};

// Base of every service request: posts the signed body, tests the envelope and hands the outcome to
// the subclass hooks. Used through std::shared_ptr; a started request keeps itself alive until its
// one final hook has run, whether or not the caller keeps it.
class QvOperation : public std::enable_shared_from_this<QvOperation>
{
public:
    QvOperation(QObject *delegate, OpInfo opInfo);
    virtual ~QvOperation();

    QvOperation(const QvOperation &) = delete;
    QvOperation &operator=(const QvOperation &) = delete;

    void executeOp();
    void cancelOp();

    const OpInfo &opInfo() const { return m_opInfo; }
    qint64 statusCode() const { return m_statusCode; }
    // The answer's "errcode" by its integer reading: set before the hooks run; 0 before an answer.
    qint64 answerCode() const { return m_answerCode; }
    bool isRunning() const { return m_reply != nullptr; }

    // The delegate, or nullptr once it is destroyed.
    QvOperationDelegate *delegate() const;

    // The request whose answer is being handed out: set while its one final hook runs (and so while
    // every delegate callback it makes runs), nullptr otherwise. A delegate with several requests
    // under way tells by it which one is answering, and can apply only its latest request's answer.
    static const QvOperation *answering();

    // How many requests are under way (started and not yet answered or cancelled).
    static int runningCount();

    // The network manager shared by every request (created on first use, main thread).
    static QNetworkAccessManager *network();
    // Tests shorten the time-out of every request made afterwards; 0 restores 10 seconds.
    static void setTimeoutOverrideMs(int ms);
    // Answers larger than this take the network-failure road.
    static constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;

    static const QString NoNetworkText;      // "网络有问题，请检查网络连接"
    static const QString NetworkFailureText; // "网络异常,请检查您的手机网络"

protected:
    // Hooks, in the order a call meets them. Subclasses override parseSuccess and parseFail, and
    // say what they read of "data" (answerData).
    virtual double timeoutInterval() const { return 10.0; }
    virtual QByteArray urlRequestBody() const;
    virtual void parseData(const QByteArray &data);
    virtual void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text);
    virtual void parseFailForErrorCode(qint64 code);
    // Failure with a text or nothing (an envelope's failure arrives as its "message" when that is a
    // text, else as nothing).
    virtual void parseFail(const std::optional<QString> &message);

    // What the class reads of a success's "data" (parseData refuses a success whose "data" is not
    // of that kind before parseSuccess sees it).
    virtual AnswerData answerData() const { return AnswerData::Unread; }

    // Whether parseData writes the "====" response line to the answer log (the sign-in request does
    // not).
    virtual bool logsResponse() const { return true; }

private:
    enum class State
    {
        Created,
        Running,
        Finished
    };

    void onMetaData();
    void onReadyRead();
    void onFinished();
    void abortForOverflow();
    // Detaches from the transfer (aborting it when asked) and lets it be deleted.
    void dropTransfer(bool abort);
    void onReplyGone();
    // Runs the one final hook: keeps the request alive while it runs, then drops the self-reference
    // and the delegate.
    template <typename Hook> void runFinal(Hook &&hook);
    // The self-reference of a running request, counted by runningCount().
    void keepSelf();
    std::shared_ptr<QvOperation> releaseSelf();

    QPointer<QObject> m_delegateObject;
    OpInfo m_opInfo;
    QNetworkReply *m_reply = nullptr;
    std::array<QMetaObject::Connection, 4> m_replyConnections;
    QByteArray m_receiveData;
    qint64 m_statusCode = 0;
    qint64 m_answerCode = 0;
    bool m_overflow = false;
    State m_state = State::Created;
    std::shared_ptr<QvOperation> m_self; // keeps a running request alive
};
