/*
 * Holds typed records as QVariants and serves them as roles. Roles run from Qt::UserRole: first
 * the record's field names, then each computed group's names in the order they were added. data()
 * turns a role into a column and reads it through value(), which keeps one row's field map and the
 * computed groups asked for so far. Every change to rows or roles clears that cache through
 * forgetCached(). Records of another metatype are dropped with a warning.
 */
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
    // A null function adds nothing.
    if (!function)
        return;
    // A single role is stored as a one-value group.
    addRoles({name}, [function = std::move(function)](const QVariant &record, int row) {
        return QVariantList{function(record, row)};
    });
}

void RecordListModel::addRoles(const QList<QByteArray> &names, RolesFunction function)
{
    if (!function || names.isEmpty())
        return;
    for (const QByteArray &name : names) {
        // A name already taken by a field or an earlier group makes the whole call add nothing,
        // including its other names.
        if (m_fieldNames.contains(name))
            return;
        for (const Computed &computed : std::as_const(m_computed)) {
            if (computed.names.contains(name))
                return;
        }
    }
    // A reset is needed because the role names and their numbers change.
    beginResetModel();
    m_computed.append({names, std::move(function)});
    forgetCached();
    endResetModel();
}

bool RecordListModel::takes(const QVariant &record) const
{
    // Only an exact metatype match is taken, with no conversion.
    if (record.metaType() == m_type)
        return true;
    qCWarning(lcRecordList) << "a" << record.metaType().name() << "is not a" << m_type.name();
    return false;
}

QVariantList RecordListModel::allValues(const QVariant &record, int row) const
{
    QVariantList values;
    const QVariantMap fields = m_fields(record);
    for (const QByteArray &name : m_fieldNames)
        values.append(fields.value(QString::fromUtf8(name)));
    for (const Computed &computed : m_computed) {
        const QVariantList group = computed.function(record, row);
        for (qsizetype i = 0; i < computed.names.size(); ++i)
            values.append(group.value(i));
    }
    return values;
}

void RecordListModel::forgetCached() const
{
    m_cachedRow = -1;
    m_cachedFields.reset();
    m_cachedComputed.clear();
}

QVariant RecordListModel::value(int row, int column) const
{
    // The cache is keyed by row alone: asking about another row drops it and makes one empty slot
    // per computed group.
    if (row != m_cachedRow) {
        forgetCached();
        m_cachedRow = row;
        m_cachedComputed.resize(m_computed.size());
    }
    // There is no bounds check here; data() passes only rows that checkIndex accepted.
    const QVariant &record = m_rows.at(row);
    if (column < m_fieldNames.size()) {
        if (!m_cachedFields)
            m_cachedFields = m_fields(record);
        return m_cachedFields->value(QString::fromUtf8(m_fieldNames.at(column)));
    }
    // Example with 3 fields and groups of 2 and 1 names: column 4 becomes 1, which is group 0's
    // second value; column 5 becomes 2, then 0 in group 1.
    column -= int(m_fieldNames.size());
    for (qsizetype group = 0; group < m_computed.size(); ++group) {
        const Computed &computed = m_computed.at(group);
        if (column < computed.names.size()) {
            std::optional<QVariantList> &values = m_cachedComputed[group];
            if (!values)
                values = computed.function(record, row);
            return values->value(column);
        }
        column -= int(computed.names.size());
    }
    return QVariant();
}

void RecordListModel::setRows(const QVariantList &records)
{
    // After the reset, countChanged is sent only when the size differs.
    const int before = count();
    beginResetModel();
    m_rows.clear();
    forgetCached();
    for (const QVariant &record : records) {
        if (takes(record))
            m_rows.append(record);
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
    // When no record is accepted, no insert signals are sent.
    if (taken.isEmpty())
        return;
    const int first = count();
    // With 10 rows and 3 records taken, rows 10 to 12 are inserted.
    beginInsertRows(QModelIndex(), first, first + int(taken.size()) - 1);
    m_rows.append(taken);
    endInsertRows();
    emit countChanged();
}

bool RecordListModel::replaceRow(int row, const QVariant &record)
{
    if (row < 0 || row >= count() || !takes(record))
        return false;
    // Both sides are computed at the same row, so computed roles that read the index compare
    // alike; only roles whose values differ are reported.
    const QVariantList before = allValues(m_rows.at(row), row);
    const QVariantList after = allValues(record, row);
    QList<int> changed;
    for (int i = 0; i < after.size(); ++i) {
        if (after.at(i) != before.at(i))
            changed.append(Qt::UserRole + i);
    }
    m_rows[row] = record;
    forgetCached();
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
    forgetCached();
    endRemoveRows();
    // Computed roles may read the index.
    if (!m_computed.isEmpty() && row < count())
        emit dataChanged(index(row), index(count() - 1));
    emit countChanged();
    return true;
}

void RecordListModel::clear()
{
    // An already empty model sends no reset and no countChanged.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    forgetCached();
    endResetModel();
    emit countChanged();
}

int RecordListModel::indexOf(const QByteArray &field, const QVariant &value) const
{
    // Only field roles can be searched; a computed role's name gives -1.
    const int column = int(m_fieldNames.indexOf(field));
    if (column < 0)
        return -1;
    // Values are compared as text, so 5 and "5" match; invalid values never match.
    const QString wanted = value.toString();
    const QString name = QString::fromUtf8(field);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant v = m_fields(m_rows.at(i)).value(name);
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
    // Values go through data(), so the one-row cache serves them.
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
    const int column = role - Qt::UserRole;
    if (column < 0 || column >= roleCount())
        return QVariant();
    return value(index.row(), column);
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    int role = Qt::UserRole;
    for (const QByteArray &name : m_fieldNames)
        names.insert(role++, name);
    for (const Computed &computed : m_computed) {
        for (const QByteArray &name : computed.names)
            names.insert(role++, name);
    }
    return names;
}

int RecordListModel::roleCount() const
{
    qsizetype n = m_fieldNames.size();
    for (const Computed &computed : m_computed)
        n += computed.names.size();
    return int(n);
}
