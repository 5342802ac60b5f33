/*
 * Maps keys to numbers by open addressing: m_entries keeps keys and numbers in insertion order,
 * and m_slots, a power of two of at least 16 and four per entry, holds each entry's place + 1, so
 * a probe run always meets a free slot.
 */
#include "jsonkeytable.h"

#include "jsonnamehash.h"

qsizetype JsonKeyTable::place(QStringView key) const
{
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = JsonNameHash()(key);; ++i) {
        const quint32 slot = m_slots[i & mask];
        if (slot == 0)
            return -1;
        if (m_entries[slot - 1].first == key)
            return slot - 1;
    }
}

qsizetype JsonKeyTable::number(QStringView key) const
{
    const qsizetype at = place(key);
    return at < 0 ? -1 : m_entries[std::size_t(at)].second;
}

void JsonKeyTable::insert(const QString &key, qsizetype number)
{
    if (const qsizetype at = place(key); at >= 0) {
        m_entries[std::size_t(at)].second = number;
        return;
    }
    m_entries.emplace_back(key, number);
    // A fifth key finds 16 slots, fewer than 20, so all five are placed again in 32.
    if (m_slots.size() >= 4 * m_entries.size()) {
        addSlot(qsizetype(m_entries.size()) - 1);
        return;
    }
    std::size_t count = 16;
    while (count < 4 * m_entries.size())
        count *= 2;
    m_slots.assign(count, 0);
    for (qsizetype i = 0; i < qsizetype(m_entries.size()); ++i)
        addSlot(i);
}

void JsonKeyTable::addSlot(qsizetype entry)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = JsonNameHash()(m_entries[std::size_t(entry)].first);
    while (m_slots[i & mask] != 0)
        ++i;
    m_slots[i & mask] = quint32(entry + 1);
}
