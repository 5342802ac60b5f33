#include "recordlistmodel.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecordList, "shop.app.lists")

RecordListModel::RecordListModel(QMetaType type, Fields fields, QObject *parent)
    : QAbstractListModel(parent), m_type(type), m_fields(std::move(fields))
{
    // The field names of the record class are its roles.
    const QVariantMap empty = m_fields(QVariant(m_type));
    for (auto it = empty.cbegin(); it != empty.cend(); ++it)
        m_fieldNames.append(it.key().toUtf8());
}

void RecordListModel::addRole(const QByteArray &name, RoleFunction function)
{
    if (!function || m_fieldNames.contains(name))
        return;
    beginResetModel();
    m_computed.append({name, std::move(function)});
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i] = makeRow(m_rows.at(i).record, i);
    endResetModel();
}

bool RecordListModel::takes(const QVariant &record) const
{
    if (record.metaType() == m_type)
        return true;
    qCWarning(lcRecordList) << "a" << record.metaType().name() << "is not a" << m_type.name();
    return false;
}

RecordListModel::Row RecordListModel::makeRow(const QVariant &record, int index) const
{
    Row row;
    row.record = record;
    const QVariantMap fields = m_fields(record);
    row.values.reserve(m_fieldNames.size() + m_computed.size());
    for (const QByteArray &name : m_fieldNames)
        row.values.append(fields.value(QString::fromUtf8(name)));
    for (const auto &[name, function] : m_computed)
        row.values.append(function(record, index));
    return row;
}

void RecordListModel::setRows(const QVariantList &records)
{
    const int before = count();
    beginResetModel();
    m_rows.clear();
    for (const QVariant &record : records) {
        if (takes(record))
            m_rows.append(makeRow(record, int(m_rows.size())));
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void RecordListModel::appendRows(const QVariantList &records)
{
    QList<QVariant> taken;
    for (const QVariant &record : records) {
        if (takes(record))
            taken.append(record);
    }
    if (taken.isEmpty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + int(taken.size()) - 1);
    for (const QVariant &record : std::as_const(taken))
        m_rows.append(makeRow(record, int(m_rows.size())));
    endInsertRows();
    emit countChanged();
}

bool RecordListModel::replaceRow(int row, const QVariant &record)
{
    if (row < 0 || row >= count() || !takes(record))
        return false;
    Row updated = makeRow(record, row);
    QList<int> changed;
    for (int i = 0; i < updated.values.size(); ++i) {
        if (updated.values.at(i) != m_rows.at(row).values.at(i))
            changed.append(Qt::UserRole + i);
    }
    m_rows[row] = std::move(updated);
    if (!changed.isEmpty())
        emit dataChanged(index(row), index(row), changed);
    return true;
}

bool RecordListModel::removeAt(int row)
{
    if (row < 0 || row >= count())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    // Computed roles may read the index.
    if (!m_computed.isEmpty()) {
        for (int i = row; i < m_rows.size(); ++i)
            m_rows[i] = makeRow(m_rows.at(i).record, i);
        if (row < count())
            emit dataChanged(index(row), index(count() - 1));
    }
    emit countChanged();
    return true;
}

void RecordListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
    emit countChanged();
}

int RecordListModel::indexOf(const QByteArray &field, const QVariant &value) const
{
    const int column = int(m_fieldNames.indexOf(field));
    if (column < 0)
        return -1;
    const QString wanted = value.toString();
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant &v = m_rows.at(i).values.at(column);
        if (v.isValid() && v.toString() == wanted)
            return i;
    }
    return -1;
}

QVariantMap RecordListModel::get(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return map;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    const int column = role - Qt::UserRole;
    if (column < 0 || column >= row.values.size())
        return QVariant();
    return row.values.at(column);
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    int role = Qt::UserRole;
    for (const QByteArray &name : m_fieldNames)
        names.insert(role++, name);
    for (const auto &[name, function] : m_computed)
        names.insert(role++, name);
    return names;
}
