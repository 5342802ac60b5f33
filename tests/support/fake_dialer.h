#pragma once

#include "dialer.h"

#include <QStringList>

// A dialer that applies the real number check and records what it was asked and what it dialled.
class FakeDialer : public Dialer
{
    Q_OBJECT
public:
    using Dialer::Dialer;

    bool dial(const QString &number) override
    {
        m_asked.append(number);
        if (!isDialable(number))
            return false;
        m_dialled.append(number);
        return true;
    }

    const QStringList &asked() const { return m_asked; }
    const QStringList &dialled() const { return m_dialled; }

private:
    QStringList m_asked;
    QStringList m_dialled;
};
