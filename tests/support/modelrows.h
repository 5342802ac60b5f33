#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtTest>

// Compares a list model's rows with a table of expected values: one QVariantList per row, holding
// the values of `roles` (role names) in order. Values compare by their text, so a number kept as
// exact decimal text matches its written form; an invalid QVariant expects an empty value. Gives ""
// when they match, else the first difference.
QString modelRowsDiff(const QAbstractItemModel *model, const QList<QByteArray> &roles,
                      const QList<QVariantList> &expected);

#define COMPARE_MODEL_ROWS(model, roles, expected)                                                           \
    do {                                                                                                     \
        const QString diff_ = modelRowsDiff(model, roles, expected);                                         \
        QVERIFY2(diff_.isEmpty(), qPrintable(diff_));                                                        \
    } while (false)
