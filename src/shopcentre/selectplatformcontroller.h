#pragma once

#include "platformlistcontroller.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The platform picker ("选择平台"): every platform, one of them chosen at most. The opener gives its
// current choice (currentInfo) and itself as clickDelegate (a ClickBackDelegate); every tap reports the
// new choice at once through its callBack(): the PlatformInfo, or an invalid QVariant when the
// choice was taken back. The picker marks the choice it reported last, starting from the opener's.
// It stays open after a choice; back reports nothing.
class SelectPlatformController : public PlatformListController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int checkedRow READ checkedRow NOTIFY checkedRowChanged)
    Q_PROPERTY(QObject *clickDelegate READ clickDelegate WRITE setClickDelegate)
    Q_PROPERTY(PlatformInfo currentInfo READ currentInfo WRITE setCurrentInfo)

public:
    static const QString Title; // "选择平台"

    explicit SelectPlatformController(QObject *parent = nullptr);

    // The row of the choice on show; -1 for none.
    int checkedRow() const;
    QObject *clickDelegate() const { return m_clickDelegate; }
    void setClickDelegate(QObject *delegate) { m_clickDelegate = delegate; }
    // The opener's choice (a record without platform_id for none); the picker's own choice starts
    // from it.
    PlatformInfo currentInfo() const { return m_currentInfo; }
    void setCurrentInfo(const PlatformInfo &info);
    // The choice reported last (or the opener's); none when it has no platform_id.
    PlatformInfo chosen() const { return m_chosen; }

    // A tap on a row or its check mark: the row becomes the choice, or, when it was the choice, the
    // choice is taken back; the delegate hears of it.
    Q_INVOKABLE void checkBtnClick(int row);
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;

signals:
    void checkedRowChanged();

private:
    void choose(const PlatformInfo &info);

    QPointer<QObject> m_clickDelegate;
    PlatformInfo m_currentInfo;
    PlatformInfo m_chosen;
};
