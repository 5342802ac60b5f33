#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// A list of records for a view: each row holds its typed record (OrderList, BalanceInfo, ...); the
// roles are the record's field names (as its toVariantMap() gives them), plus any role a screen adds
// (a row's geometry as a gadget, say). Rows are set, appended, replaced in place or removed by the
// screen; the view only reads.
//
// A row holds its record alone: the roles are worked out when a view asks for them, for the row it
// asks about (the last row asked keeps its values until the next row or change), so a long list
// costs the memory of its records and a row that never comes on screen costs nothing more.
//
//   auto *orders = RecordListModel::of<OrderList>(this);
//   orders->setRecords(list);                    // QList<OrderList>
//   OrderList order = orders->at<OrderList>(row);
//   order.is_retry = 2;
//   orders->replace(row, order);                 // dataChanged for the roles whose value changed
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists are made by the screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // A role computed from a row's record and its index.
    using RoleFunction = std::function<QVariant(const QVariant &record, int row)>;
    // Several roles computed together (their values in the order of their names).
    using RolesFunction = std::function<QVariantList(const QVariant &record, int row)>;

    // A model of records of that class (any class with toVariantMap()).
    template <class Record> static RecordListModel *of(QObject *parent = nullptr)
    {
        return new RecordListModel(
            QMetaType::fromType<Record>(),
            [](const QVariant &record) { return qvariant_cast<Record>(record).toVariantMap(); }, parent);
    }

    // Adds a computed role; its value is worked out again whenever its row changes.
    void addRole(const QByteArray &name, RoleFunction function);
    // Adds roles worked out by one call for a row (a view asking for one of them gets all at once).
    void addRoles(const QList<QByteArray> &names, RolesFunction function);

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    QMetaType recordType() const { return m_type; }

    template <class Record> Record at(int row) const
    {
        return row >= 0 && row < count() ? qvariant_cast<Record>(m_rows.at(row)) : Record();
    }
    template <class Record> QList<Record> records() const
    {
        QList<Record> list;
        list.reserve(count());
        for (const QVariant &row : m_rows)
            list.append(qvariant_cast<Record>(row));
        return list;
    }
    template <class Record> void setRecords(const QList<Record> &records) { setRows(variants(records)); }
    template <class Record> void append(const QList<Record> &records) { appendRows(variants(records)); }
    // Replaces the record of a row in place; false for a row that is not there.
    template <class Record> bool replace(int row, const Record &record)
    {
        return replaceRow(row, QVariant::fromValue(record));
    }

    // The same from records held in QVariants (a QVariant holding a QList of records for the lists).
    void setRows(const QVariantList &records);
    void appendRows(const QVariantList &records);
    bool replaceRow(int row, const QVariant &record);
    bool removeAt(int row);
    void clear();

    // The first row whose field (a role name) has the value's text; -1 when none has.
    int indexOf(const QByteArray &field, const QVariant &value) const;

    // A row's roles by name, for views and tests.
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    using Fields = std::function<QVariantMap(const QVariant &)>;
    struct Computed
    {
        QList<QByteArray> names;
        RolesFunction function;
    };

    RecordListModel(QMetaType type, Fields fields, QObject *parent);

    template <class Record> static QVariantList variants(const QList<Record> &records)
    {
        QVariantList list;
        list.reserve(records.size());
        for (const Record &record : records)
            list.append(QVariant::fromValue(record));
        return list;
    }
    bool takes(const QVariant &record) const;
    // Every role's value of a record at a row, in role order.
    QVariantList allValues(const QVariant &record, int row) const;
    // A role's value at a row, through the one-row cache.
    QVariant value(int row, int column) const;
    void forgetCached() const;
    int roleCount() const;

    QMetaType m_type;
    Fields m_fields;
    QList<QByteArray> m_fieldNames;
    QList<Computed> m_computed;
    QList<QVariant> m_rows;

    // The values of the row asked last: its fields and each computed group, each made when asked.
    mutable int m_cachedRow = -1;
    mutable std::optional<QVariantMap> m_cachedFields;
    mutable QList<std::optional<QVariantList>> m_cachedComputed;
};
