#pragma once

#include "secretservice.h"

#include <QByteArray>
#include <QList>

#include <optional>

// A secret service a test scripts. Every answer comes through the event loop after `delayMs`; a held
// read answers only when the test releases it (a slow service, or an unlock prompt still up).
//   absent          the probe answers Absent (a hung bus: probeStatus TimedOut)
//   locked          reads and writes answer Locked (the unlock prompt was dismissed); unlock()
//                   before a held read is released stands for the user unlocking
//   refuseWrites    writes answer Refused and leave the entry as it was
//   sessionLost     writes answer SessionLost until reopen() (the daemon was restarted)
// check() answers the probe's status when it is not Ok, else Locked while locked, else Ok.
class FakeSecretService : public SecretService
{
    Q_OBJECT
public:
    using SecretService::SecretService;

    Status probeStatus = Status::Ok;
    std::optional<QByteArray> entry;
    bool locked = false;
    bool refuseWrites = false;
    bool sessionLost = false;
    bool holdReads = false;
    int delayMs = 0;

    int reads = 0;
    int checks = 0;
    int reopens = 0;
    QList<QByteArray> writes; // every write the service took

    void probe(Callback done) override;
    void read(Callback done) override;
    void write(const QByteArray &data, Callback done) override;
    void check(Callback done) override;
    void reopen() override;

    // Answers the held reads with the service's state now.
    void releaseReads();
    int heldReads() const { return int(m_held.size()); }

private:
    void answerLater(Callback done, Answer answer);
    Answer readAnswer() const;

    QList<Callback> m_held;
};
