/*
 * Each operation reads the public script fields and answers through a timer of delayMs, so a
 * callback never runs inside the call that asked. Reads look at the script when the timer fires,
 * writes when they are called. Held reads wait in a list until releaseReads() answers them, again
 * through the event loop.
 */
#include "fake_secretservice.h"

#include <QTimer>

void FakeSecretService::answerLater(Callback done, Answer answer)
{
    // The answer is fixed now; script changes made before the timer fires do not alter it.
    QTimer::singleShot(delayMs, this, [done = std::move(done), answer] { done(answer); });
}

SecretService::Answer FakeSecretService::readAnswer() const
{
    // Locked wins over a stored entry; with no entry the answer is NotFound with no data.
    if (locked)
        return {Status::Locked, {}, QStringLiteral("the keyring stays locked")};
    if (!entry)
        return {Status::NotFound, {}, {}};
    return {Status::Ok, *entry, {}};
}

void FakeSecretService::probe(Callback done)
{
    // The script is read when the answer goes out, so a test may set it after the store started.
    QTimer::singleShot(delayMs, this, [this, done = std::move(done)] {
        done({probeStatus, {}, QStringLiteral("scripted")});
    });
}

void FakeSecretService::read(Callback done)
{
    ++reads;
    QTimer::singleShot(delayMs, this, [this, done = std::move(done)] {
        // holdReads is checked when the timer fires, so setting it right after read() still holds
        // that read.
        if (holdReads)
            m_held.append(done);
        else
            done(readAnswer());
    });
}

void FakeSecretService::write(const QByteArray &data, Callback done)
{
    // Checked in this order: SessionLost, then Refused, then Locked. Only when none applies is the
    // entry replaced and the data recorded.
    if (sessionLost) {
        answerLater(
            std::move(done),
            {Status::SessionLost, {}, QStringLiteral("The session wrapping the secret does not exist")});
        return;
    }
    if (refuseWrites) {
        answerLater(std::move(done), {Status::Refused, {}, QStringLiteral("write refused")});
        return;
    }
    if (locked) {
        answerLater(std::move(done), {Status::Locked, {}, QStringLiteral("the keyring stays locked")});
        return;
    }
    entry = data;
    writes.append(data);
    answerLater(std::move(done), {Status::Ok, {}, {}});
}

void FakeSecretService::check(Callback done)
{
    ++checks;
    QTimer::singleShot(delayMs, this, [this, done = std::move(done)] {
        if (probeStatus != Status::Ok)
            done({probeStatus, {}, QStringLiteral("scripted")});
        else if (locked)
            done({Status::Locked, {}, QStringLiteral("the keyring stays locked")});
        else
            done({Status::Ok, {}, {}});
    });
}

void FakeSecretService::reopen()
{
    ++reopens;
    sessionLost = false;
}

void FakeSecretService::releaseReads()
{
    // Each answer reflects the state at release, so clearing locked first turns a held read into
    // Ok or NotFound.
    const QList<Callback> held = std::exchange(m_held, {});
    for (const Callback &done : held)
        answerLater(done, readAnswer());
}
