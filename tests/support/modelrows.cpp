/*
 * Compares a model's rows with an expected table and returns a message for the first mismatch, or
 * an empty string. Role names are turned into ids first, then the row count is checked, then each
 * cell row by row, so the message names the earliest difference.
 */
#include "modelrows.h"

namespace {
QString shown(const QVariant &value)
{
    return value.isValid() ? QStringLiteral("\"%1\"").arg(value.toString()) : QStringLiteral("(empty)");
}
} // namespace

QString modelRowsDiff(const QAbstractItemModel *model, const QList<QByteArray> &roles,
                      const QList<QVariantList> &expected)
{
    if (!model)
        return QStringLiteral("no model");
    const QHash<int, QByteArray> names = model->roleNames();
    QList<int> roleIds;
    for (const QByteArray &role : roles) {
        // names.key gives -1 for a role the model does not list.
        const int id = names.key(role, -1);
        if (id < 0)
            return QStringLiteral("the model has no role %1").arg(QString::fromUtf8(role));
        roleIds.append(id);
    }
    if (model->rowCount() != expected.size())
        return QStringLiteral("%1 rows, %2 expected").arg(model->rowCount()).arg(expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const QVariantList &values = expected.at(row);
        if (values.size() != roles.size())
            return QStringLiteral("row %1 of the table has %2 values for %3 roles")
                .arg(row)
                .arg(values.size())
                .arg(roles.size());
        for (int column = 0; column < roles.size(); ++column) {
            // Only column 0 is read; the roles stand for the table's columns.
            const QVariant actual = model->data(model->index(row, 0), roleIds.at(column));
            const QVariant &wanted = values.at(column);
            // Validity must agree, then text: an expected 5 matches a stored "5", and two invalid
            // values match.
            const bool same = actual.isValid() == wanted.isValid() &&
                              (!wanted.isValid() || actual.toString() == wanted.toString());
            if (!same)
                return QStringLiteral("row %1, %2: %3, expected %4")
                    .arg(row)
                    .arg(QString::fromUtf8(roles.at(column)), shown(actual), shown(wanted));
        }
    }
    return QString();
}
