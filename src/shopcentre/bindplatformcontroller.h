#pragma once

#include "platformlistcontroller.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// Platform binding ("绑定平台"): every platform the service offers, the shop's bound ones checked;
// "确定" binds exactly the checked set. The ids to bind are kept in order (bound ones as answered,
// then those checked later), each once. "确定" is there once the platforms are known and takes taps
// only after the shop's bound platforms have been applied, so a bind never drops a bound platform the
// screen has not seen; it takes no taps while a bind runs.
class BindPlatformController : public PlatformListController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ActionButton *bindBtn READ bindBtn NOTIFY bindBtnChanged)
    Q_PROPERTY(qreal tableHeight READ tableHeight NOTIFY tableHeightChanged)

public:
    static const QString Title;       // "绑定平台"
    static const QString SuccessText; // "绑定成功"

    explicit BindPlatformController(QObject *parent = nullptr);

    // The rows' is_enabled: "1" for a checked row, "2" for an unchecked one.
    // "确定", made with the first non-empty list of platforms; nullptr before that.
    ActionButton *bindBtn() const { return m_bindBtn; }
    // The rows' height together: the list is as tall as its rows, "确定" 30 points below it.
    qreal tableHeight() const;
    // The ids "确定" sends, in order.
    QList<JsonValue> platformIdArray() const { return m_platformIdArray; }
    // Whether the shop's bound platforms have been applied.
    bool boundApplied() const { return m_boundApplied; }

    // "platform.get_list" with the stored ids (the bound platforms), once every platform is known.
    void getPlatformList();
    // "platform.bind" with the ids in order.
    void bindPlatform();

    // A tap on a row or on its check mark: the mark flips and the id joins or leaves the list.
    Q_INVOKABLE void checkBtnClick(int row);
    // 1: "确定"; any other tag (0, the back button): back.
    void click(int tag) override;

    // Every platform (tag "PlatformAllOperation") or the bind's success (tag "").
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;
    // The shop's bound platforms.
    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void bindBtnChanged();
    void tableHeightChanged();

private:
    void updateBindEnabled();

    ActionButton *m_bindBtn = nullptr;
    QList<JsonValue> m_platformIdArray;
    bool m_boundApplied = false;
    bool m_binding = false;
};
