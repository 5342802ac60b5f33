#pragma once

#include "kmrbasecontroller.h"
#include "recordlistmodel.h"
#include "records.h"

#include <QtQml/qqmlregistration.h>

// What the platform binding and the platform picker share: the list of every platform the service
// offers (PlatformInfo rows, 42 points each), the empty text "暂无平台", and a load without the
// base's steps (back button, title, background 0xE3E3E3, then "platform.get_list" without ids).
class PlatformListController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A base of the platform screens")
    Q_PROPERTY(RecordListModel *platforms READ platforms CONSTANT)
    Q_PROPERTY(bool emptyShown READ emptyShown NOTIFY emptyShownChanged)

public:
    static const QString EmptyText; // "暂无平台"
    static constexpr qreal RowHeight = 42;

    RecordListModel *platforms() const { return m_platforms; }
    bool emptyShown() const { return m_emptyShown; }

    void viewDidLoad() override;
    // "platform.get_list" without parameters: every platform.
    void getPlatformListAll();

    // 0, the back button: back. The screens add their own tags.
    Q_INVOKABLE virtual void click(int tag);

signals:
    void emptyShownChanged();

protected:
    PlatformListController(const QString &title, QObject *parent);
    void setEmptyShown(bool shown);

private:
    QString m_title;
    RecordListModel *m_platforms;
    bool m_emptyShown = false;
};
