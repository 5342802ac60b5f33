#pragma once

#include "buttons.h"
#include "qvoperation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ActionButton;
class ViewController;

// Base of the content views that live inside a screen (the send tab's strip and batch view, the
// off-line order form, the order list view, the parts of the order detail). A view is a QObject
// owned by its screen (its parent); its QML component is part of the screen's view.
class KmrUIView : public QObject, public QvOperationDelegate
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Views are made by their screens")

public:
    static const QString SessionExpiredText; // "登录会话过期,请重新登录" (ASCII comma)

    // The screen holding the view is its parent.
    explicit KmrUIView(QObject *parent = nullptr);
    ~KmrUIView() override;

    // The screen the view belongs to (its nearest ViewController ancestor), or nullptr.
    ViewController *screen() const;

    // The same action-button factory as the screens'.
    ActionButton *buttonString(const QString &title, qreal y, ButtonModel::Action action);

    // 20027 / 20026 raise the re-login alert, then opFail(nothing) runs on the view itself.
    void opFailForErrorCode(qint64 code) override;

    // A toast over the view's screen.
    void makeToast(const std::optional<QString> &message, double seconds = 2.0);
};
