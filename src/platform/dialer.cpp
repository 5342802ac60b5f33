/*
 * Checks that a text is a phone number and turns it into a tel: address. The desktop dialer then
 * runs an outside handler program with that address. The handler's outcome comes back later
 * through QProcess signals, and each way of failing ends in one dialByHand() with the number. Each
 * QProcess is a child of the dialer and deletes itself once it has reported.
 */
#include "dialer.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcDialer, "shop.platform.dialer")

bool Dialer::isDialable(const QString &number)
{
    // The length is counted in characters. For example, "+86 400-555-0123" passes, while "1+2"
    // fails because '+' is allowed only at index 0.
    if (number.size() < 3 || number.size() > 32)
        return false;
    bool digit = false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (!(c == QLatin1Char(' ') || c == QLatin1Char('-') || (c == QLatin1Char('+') && i == 0)))
            return false;
    }
    // A text made only of blanks and dashes, such as "- -", has no digit and is refused.
    return digit;
}

QUrl Dialer::telUrl(const QString &number)
{
    if (!isDialable(number))
        return QUrl();
    QString digits = number;
    // For example, "+86 400-555-0123" becomes the path "+864005550123".
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits);
    return url;
}

DesktopDialer::DesktopDialer(QObject *parent) : DesktopDialer(QStringList{QStringLiteral("xdg-open")}, parent)
{
}

DesktopDialer::DesktopDialer(QStringList handler, QObject *parent)
    : Dialer(parent), m_handler(std::move(handler))
{
}

bool DesktopDialer::dial(const QString &number)
{
    if (!isDialable(number)) {
        // The text is not logged: it may be any customer data.
        qCWarning(lcDialer) << "refused to dial a text that is not a phone number (" << number.size()
                            << "characters)";
        return false;
    }
    // Only the first entry is looked up as the program; the rest of m_handler are leading
    // arguments, and the address is added after them.
    const QString program =
        m_handler.isEmpty() ? QString() : QStandardPaths::findExecutable(m_handler.first());
    if (program.isEmpty()) {
        qCInfo(lcDialer) << "no program takes tel: addresses; the number is shown to be called by hand";
        emit dialByHand(number);
        return false;
    }
    auto *handler = new QProcess(this);
    handler->setProgram(program);
    // mid(1) returns a new list, so adding the address does not change m_handler for later calls.
    handler->setArguments(m_handler.mid(1) << telUrl(number).toString());
    handler->setStandardInputFile(QProcess::nullDevice());
    handler->setStandardOutputFile(QProcess::nullDevice());
    handler->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // One report per handler: a handler that starts ends with finished(), one that cannot start
    // with FailedToStart alone.
    connect(handler, &QProcess::finished, this,
            [this, handler, number](int status, QProcess::ExitStatus exit) {
                handler->deleteLater();
                // Exit status 0 counts as success, and nothing more is reported.
                if (exit == QProcess::NormalExit && status == 0)
                    return;
                if (exit == QProcess::NormalExit)
                    qCInfo(lcDialer,
                           "the tel: handler failed with status %d; the number is shown to be called by hand",
                           status);
                else
                    qCInfo(lcDialer, "the tel: handler was killed; the number is shown to be called by hand");
                emit dialByHand(number);
            });
    connect(handler, &QProcess::errorOccurred, this, [this, handler, number](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished(), which makes the report, so
        // this handler only deals with a failed start.
        if (error != QProcess::FailedToStart)
            return;
        handler->deleteLater();
        qCInfo(lcDialer) << "the tel: handler did not start; the number is shown to be called by hand";
        emit dialByHand(number);
    });
    handler->start();
    // True means only that the handler was launched; its result comes later through the signals.
    return true;
}
