#pragma once

#include "kmrbasecontroller.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class RecordListModel;

// One shop type of "shop.get_type": its key and title.
class ShopTypeInfo
{
    Q_GADGET
public:
    QString key;
    QString title;

    Q_INVOKABLE QVariantMap toVariantMap() const
    {
        return {{QStringLiteral("key"), key}, {QStringLiteral("title"), title}};
    }
};
Q_DECLARE_METATYPE(ShopTypeInfo)

// The list of shop types: a tap marks the row, hands its title and key to the delegate and closes the
// list.
class ShopTypePage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordListModel *types READ types CONSTANT)
    Q_PROPERTY(int checkedRow READ checkedRow NOTIFY checkedRowChanged)

public:
    static constexpr qreal RowHeight = 44;

    explicit ShopTypePage(QObject *parent = nullptr);

    RecordListModel *types() const { return m_types; }
    int checkedRow() const { return m_checkedRow; }
    // The object told of the choice (a PassValueDelegate); held weakly.
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    // The base's load steps, then the types.
    void viewDidLoad() override;
    Q_INVOKABLE void didSelectRow(int row);

    // The answer's "data": type key to title, in the object's order; anything else gives no rows.
    void opSuccess(const QVariant &result) override;

signals:
    void checkedRowChanged();

private:
    RecordListModel *m_types;
    int m_checkedRow = -1;
    QPointer<QObject> m_delegate;
};
