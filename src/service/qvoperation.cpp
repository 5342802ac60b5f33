#include "qvoperation.h"

#include "appstate.h"
#include "config.h"
#include "qvjsonutility.h"
#include "records.h"
#include "servicemethods.h"
#include "signutil.h"
#include "userdefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>

Q_LOGGING_CATEGORY(lcServiceAnswers, "shop.service.answers", QtWarningMsg)

const QString QvOperation::NoNetworkText = QStringLiteral("网络有问题，请检查网络连接");
const QString QvOperation::NetworkFailureText = QStringLiteral("网络异常,请检查您的手机网络");

namespace {

int g_timeoutOverrideMs = 0;
const QvOperation *g_answering = nullptr;
int g_running = 0; // requests holding themselves alive

// Whether the reply's error comes from the HTTP status alone (the answer itself arrived whole), as
// opposed to a broken, refused, cancelled or redirected-away transfer.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (error == QNetworkReply::ContentReSendError)
        return false; // the connection closed before the answer and the request is not repeated
    return code == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// Whether a success's "data" is of the kind the request class reads.
bool dataIsOf(AnswerData kind, const JsonValue &data)
{
    switch (kind) {
    case AnswerData::Unread:
        return true;
    case AnswerData::Object:
        return data.isObject();
    case AnswerData::List:
        return data.isObject() && data["list"].isArray();
    case AnswerData::Flag:
        return data.isBool() || data.isNumber() || data.isString();
    case AnswerData::FlagOrNone:
        return data.isEmptyValue() || dataIsOf(AnswerData::Flag, data);
    case AnswerData::ObjectOrArray:
        return data.isObject() || data.isArray();
    case AnswerData::Shop:
        return ShopInfo::holdsShop(data) && UserDefaults::keepsWithinBounds(data);
    case AnswerData::SignIn:
        return UserInfo::holdsSignIn(data) && UserDefaults::keepsWithinBounds(data);
    case AnswerData::Figures:
        return StatsInfo::holdsFigures(data);
    }
    return false;
}

// A request body that is read once: sequential, and refusing to rewind, so that Qt cannot send it
// again on its own after its connection closed. A redirect is the exception: the server has
// answered without acting on the request, and the body goes on to the new address (within the
// same origin: see executeOp). Qt rewinds the body for a redirect while the reply holds the
// redirect's head, and forgets that head once it follows the redirect.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_bytes.size(); }
    qint64 bytesAvailable() const override
    {
        return m_bytes.size() - m_position + QIODevice::bytesAvailable();
    }
    bool reset() override
    {
        if (!isBeingRedirected())
            return false;
        // Reopening drops what QIODevice has buffered; seek() is not for a sequential device.
        close();
        m_position = 0;
        return open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_position == m_bytes.size())
            return -1;
        const qint64 n = std::min(maxSize, m_bytes.size() - m_position);
        std::memcpy(data, m_bytes.constData() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool isBeingRedirected() const
    {
        const auto *reply = qobject_cast<const QNetworkReply *>(parent());
        if (!reply || !reply->hasRawHeader("Location"))
            return false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status <= 399;
    }

    const QByteArray m_bytes;
    qint64 m_position = 0;
};

} // namespace

// ---- OpInfo / ResultInfo ------------------------------------------------------------------------

OpInfo OpInfo::forMethod(const QString &method, const JsonObject &params)
{
    OpInfo info;
    info.url = Config::current().endpoint;
    info.body = SignUtil::sign(method, params);
    info.signFailed = !info.body.has_value();
    if (const std::optional<ServiceMethod> known = serviceMethodNamed(method))
        info.mayResend = resendingOf(*known) == Resending::MayResend;
    else
        qWarning("\"%s\" is no method of the service method table: sent once", qUtf8Printable(method));
    return info;
}

ResultInfo ResultInfo::infoFromDict(const JsonValue &dict)
{
    ResultInfo info;
    if (!dict.isObject())
        return info;
    info._success = dict["_success"].boolReading();
    info._errcode = dict["errcode"].intReading();
    info._message = dict["message"];
    info._data = dict["data"];
    info.ID = dict["id"];
    info.name = dict["name"];
    return info;
}

// ---- QvOperation --------------------------------------------------------------------------------

QvOperation::QvOperation(QObject *delegate, OpInfo opInfo)
    : m_delegateObject(delegate), m_opInfo(std::move(opInfo))
{
}

QvOperation::~QvOperation()
{
    dropTransfer(true);
}

QvOperationDelegate *QvOperation::delegate() const
{
    return dynamic_cast<QvOperationDelegate *>(m_delegateObject.data());
}

QNetworkAccessManager *QvOperation::network()
{
    // Owned by the application object, so that it goes before the application does; made again if a
    // test builds a new application object.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        manager->setAutoDeleteReplies(false);
    }
    return manager;
}

void QvOperation::setTimeoutOverrideMs(int ms)
{
    g_timeoutOverrideMs = ms > 0 ? ms : 0;
}

void QvOperation::executeOp()
{
    if (m_state != State::Created)
        return; // a request is used once
    m_state = State::Running;

    if (!AppState::networkAvailable()) {
        runFinal([this] { parseFail(NoNetworkText); });
        return;
    }
    if (m_opInfo.signFailed) {
        // The parameters could not be written; sending no body would turn the call into a GET.
        runFinal([this] { parseFail(std::nullopt); });
        return;
    }

    QNetworkRequest request(m_opInfo.url);
    const double seconds = timeoutInterval();
    const int timeoutMs = g_timeoutOverrideMs > 0 ? g_timeoutOverrideMs : int(seconds * 1000);
    request.setTransferTimeout(timeoutMs);
    // Redirects are followed within the endpoint's origin only (scheme, host and port as written):
    // the signed body carries the shop's session, and no other host's answer may pass for the
    // service's. Any other redirect ends the transfer with an error, before anything is sent there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply *reply = nullptr;
    if (m_opInfo.body && m_opInfo.mayResend) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        // A read-only method: Qt keeps the bytes and sends them again on a new connection when the
        // one it used closed before any answer (as a kept-alive connection that the service closes
        // just as the request goes out on it).
        reply = network()->post(request, urlRequestBody());
    } else if (m_opInfo.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Sent once: Qt repeats a request whose connection closes before the answer, which for
        // an order or a payment would make a second one. A body that cannot be rewound, read
        // straight from its device, makes Qt give up with ContentReSendError instead.
        auto *body = new OneShotBody(urlRequestBody());
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = network()->post(request, body);
        body->setParent(reply);
    } else {
        reply = network()->get(request);
    }

    m_reply = reply;
    m_receiveData.clear();
    m_overflow = false;
    keepSelf(); // keeps the request alive while its transfer runs
    m_replyConnections = {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { onMetaData(); }),
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { onReadyRead(); }),
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] { onFinished(); }),
        // The network manager going (the application ending) takes its replies without a finish:
        // the request then ends without an answer instead of holding itself for good.
        QObject::connect(reply, &QObject::destroyed, reply, [this] { onReplyGone(); }),
    };
}

void QvOperation::cancelOp()
{
    if (m_state == State::Finished)
        return;
    m_state = State::Finished;
    dropTransfer(true);
    m_delegateObject.clear();
    // May destroy this request when nobody else holds it: nothing may follow.
    auto self = releaseSelf();
}

QByteArray QvOperation::urlRequestBody() const
{
    return m_opInfo.body ? m_opInfo.body->toUtf8() : QByteArray();
}

void QvOperation::onMetaData()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_statusCode = status.toLongLong();
    // A new answer head starts a new, empty answer.
    m_receiveData.clear();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MaxAnswerBytes)
        abortForOverflow();
}

void QvOperation::onReadyRead()
{
    if (m_overflow)
        return;
    m_receiveData.append(m_reply->readAll());
    if (m_receiveData.size() > MaxAnswerBytes)
        abortForOverflow();
}

void QvOperation::abortForOverflow()
{
    m_overflow = true;
    m_receiveData.clear();
    // abort() reports the end at once, and the final hook may release the last reference to this
    // request: keep it alive until the abort has returned.
    auto guard = weak_from_this().lock();
    m_reply->abort();
}

void QvOperation::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_state != State::Running)
        return;

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_statusCode = status.toLongLong();
    if (!m_overflow && reply->isOpen()) {
        m_receiveData.append(reply->readAll());
        if (m_receiveData.size() > MaxAnswerBytes) {
            m_overflow = true;
            m_receiveData.clear();
        }
    }
    const QByteArray data = std::exchange(m_receiveData, QByteArray());
    dropTransfer(false);

    if (m_overflow || !status.isValid() || !isStatusError(error)) {
        runFinal([this] { parseFail(NetworkFailureText); });
        return;
    }
    const qint64 code = m_statusCode;
    if (code == 200 || code == 204 || code == 206) {
        runFinal([this, &data] { parseData(data); });
        return;
    }
    std::optional<QString> text = AnswerText(data).toString();
    if (!text || text->isEmpty())
        text = QStringLiteral("ResponseCode:%1").arg(code);
    runFinal([this, &text] { parseFail(text); });
}

void QvOperation::onReplyGone()
{
    m_reply = nullptr;
    m_replyConnections = {};
    m_state = State::Finished;
    m_delegateObject.clear();
    // May destroy this request when nobody else holds it: nothing may follow.
    auto self = releaseSelf();
}

void QvOperation::dropTransfer(bool abort)
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    if (!reply)
        return;
    // Only this request's own connections: the reply's others are the network manager's, and
    // without them an abort never reaches the connection, which then stays taken for good.
    for (const QMetaObject::Connection &connection : std::exchange(m_replyConnections, {}))
        QObject::disconnect(connection);
    if (abort)
        reply->abort();
    reply->deleteLater();
}

template <typename Hook> void QvOperation::runFinal(Hook &&hook)
{
    // The hook may drop the last outside reference to this request (a delegate resetting its current
    // request): the local reference keeps it alive until the hook has returned.
    std::shared_ptr<QvOperation> guard = releaseSelf();
    if (!guard)
        guard = weak_from_this().lock();
    m_state = State::Finished;
    // Nested: a callback may start and fail another request at once (the network down).
    const QvOperation *outer = std::exchange(g_answering, this);
    hook();
    g_answering = outer;
    m_delegateObject.clear();
}

void QvOperation::keepSelf()
{
    if (!m_self)
        ++g_running;
    m_self = weak_from_this().lock();
}

std::shared_ptr<QvOperation> QvOperation::releaseSelf()
{
    if (m_self)
        --g_running;
    return std::move(m_self);
}

int QvOperation::runningCount()
{
    return g_running;
}

const QvOperation *QvOperation::answering()
{
    return g_answering;
}

void QvOperation::parseData(const QByteArray &data)
{
    if (data.isEmpty()) {
        // No envelope, and so no "data": a success only for a class that can do without it.
        if (dataIsOf(answerData(), JsonValue()))
            parseSuccess(std::nullopt, AnswerText());
        else
            parseFail(std::nullopt);
        return;
    }
    const AnswerText text(data);
    if (logsResponse() && lcServiceAnswers().isDebugEnabled()) {
        if (const std::optional<QString> decoded = text.toString())
            qCDebug(lcServiceAnswers).noquote() << QStringLiteral("====") + *decoded;
        else
            qCDebug(lcServiceAnswers).noquote()
                << QStringLiteral("====(%1 bytes, not UTF-8)").arg(data.size());
    }

    // Read from the bytes themselves: bytes that are not UTF-8 read as nothing, as they decode to.
    const std::optional<JsonValue> json = QvJsonUtility::jsonValueFromUtf8(data);
    const ResultInfo info = ResultInfo::infoFromDict(json.value_or(JsonValue()));
    m_answerCode = info._errcode;
    if (info._errcode == 10000 && !info._success) {
        if (dataIsOf(answerData(), info._data))
            parseSuccess(json, text);
        else
            parseFail(std::nullopt); // a success without usable data
    } else if (info._errcode == 20026 || info._errcode == 20027) {
        parseFailForErrorCode(info._errcode);
    } else {
        parseFail(info._message.isString() ? std::optional<QString>(info._message.toString()) : std::nullopt);
    }
}

void QvOperation::parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text)
{
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(envelope ? QVariant::fromValue(*envelope) : QVariant());
}

void QvOperation::parseFailForErrorCode(qint64 code)
{
    if (QvOperationDelegate *d = delegate())
        d->opFailForErrorCode(code);
}

void QvOperation::parseFail(const std::optional<QString> &message)
{
    if (QvOperationDelegate *d = delegate())
        d->opFail(message);
}
