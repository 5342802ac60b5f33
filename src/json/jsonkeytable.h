#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// A small fixed table of keys, each with a number (the records' fields by the member they read):
// filled once, then looked up by keys from answers. Open addressing by JsonNameHash over at least
// four slots a key, so that a lookup ends at a free slot after a comparison or two, and never after
// more comparisons than the table holds keys, whatever the key looked up.
class JsonKeyTable
{
public:
    void insert(const QString &key, qsizetype number); // replaces the number of a key already in
    qsizetype number(QStringView key) const;            // -1 when absent

private:
    qsizetype place(QStringView key) const; // in m_entries; -1 when absent
    void addSlot(qsizetype entry);

    std::vector<std::pair<QString, qsizetype>> m_entries;
    std::vector<quint32> m_slots; // an entry's place + 1; 0 when free
};
