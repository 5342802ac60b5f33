#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// The desktop's secret service as the credential store uses it: one entry of bytes, read and written
// as a whole. Every call answers later on the main thread through its callback, never before the
// call returns, and never runs an event loop of its own. An unlock prompt that the service shows
// while it reads or writes is the user's to answer: the call answers when the user has.
class SecretService : public QObject
{
    Q_OBJECT
public:
    enum class Status
    {
        Ok,          // done (read: `data` holds the entry)
        NotFound,    // read: no entry
        Absent,      // no secret service runs and none can be started
        Locked,      // the service stays locked (its unlock prompt was dismissed)
        Refused,     // the service answered with an error
        TimedOut,    // the service did not answer in time
        SessionLost, // the session this client opened with the service is gone (its daemon was
                     // restarted): reopen() and the next call opens a new one
    };

    struct Answer
    {
        Status status = Status::Ok;
        QByteArray data;
        QString detail; // the service's own words for an error
    };
    using Callback = std::function<void(const Answer &)>;

    using QObject::QObject;

    // Whether a secret service is there to ask: Ok when one runs or can be started on demand,
    // Absent when none, TimedOut when the session bus did not answer.
    virtual void probe(Callback done) = 0;
    // The entry: Ok with its bytes, NotFound, or why it cannot be read.
    virtual void read(Callback done) = 0;
    // Replaces the entry: Ok, or why it was not stored.
    virtual void write(const QByteArray &data, Callback done) = 0;
    // Whether a write would be taken now, asked without showing a prompt or starting a service: Ok
    // when the service runs and is unlocked, Locked, Absent, or TimedOut.
    virtual void check(Callback done) = 0;
    // Drops this client's session with the service, so that the next call opens a new one.
    virtual void reopen() = 0;

    // "absent", "locked", "refused", "time-out" (the words of the credential store's log).
    static QString reasonText(Status status);
};

// The desktop implementation: QtKeychain for the entry, the session bus for the probe and for the
// lock state of the default collection (QtKeychain reports an entry behind a dismissed unlock prompt
// as not found).
class DesktopSecretService : public SecretService
{
    Q_OBJECT
public:
    // `serviceName` and `entryKey` name the entry; `probeWaitMs` bounds the wait for the bus.
    DesktopSecretService(QString serviceName, QString entryKey, int probeWaitMs = 5000,
                         QObject *parent = nullptr);

    void probe(Callback done) override;
    void read(Callback done) override;
    void write(const QByteArray &data, Callback done) override;
    void check(Callback done) override;
    void reopen() override;

    // What a finished QtKeychain job answers, by its error code and text.
    static Answer answerOfJob(int error, const QString &text);

private:
    // Asks the bus for its names ("ListNames", then "ListActivatableNames") and answers whether a
    // secret service is among them.
    void askBus(const QString &method, Callback done);
    // Answers Absent with the detail, queued.
    void answerAbsent(const Callback &done, const QString &detail);
    // After a read that found nothing: Locked when the default collection is locked, else NotFound.
    void answerNotFoundOrLocked(Callback done);
    // Locked when the default collection is locked, else `otherwise`.
    void askLocked(Answer otherwise, Callback done);

    QString m_serviceName;
    QString m_entryKey;
    int m_probeWaitMs;
};
