#pragma once

#include "kmrbasecontroller.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class ActionButton;

// The feedback screen: a hint band, a text view for the opinion and "提交", which sends it as
// "advice.add". It stays open after a successful submission; its back button returns to the root of
// its stack (the settings tab).
//
// The hint "  请输入您宝贵的意见" is the text view's placeholder, shown while the text is empty; it is
// never part of the text, so it is never sent and re-focusing never erases typed text. Beginning to
// edit an empty text view puts the two-space indent in it.
class FeedBackController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY textChanged)
    Q_PROPERTY(ActionButton *button_submit READ buttonSubmit NOTIFY buttonsChanged)

public:
    static const QString Title;       // "意见反馈"
    static const QString HintText;    // "  请输入您宝贵的意见"
    static const QString EmptyText;   // "输入项为空"
    static const QString SuccessText; // "反馈成功"
    static const QString Indent;      // "  "

    explicit FeedBackController(QObject *parent = nullptr);

    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    ActionButton *buttonSubmit() const { return m_submit; }

    // The base's load steps, then the title, the back button and "提交".
    void viewDidLoad() override;

    // The text view's callbacks: editing begins; the text changed to this; may this replacement go
    // in (the return key does not: it ends editing).
    Q_INVOKABLE void textViewDidBeginEditing();
    Q_INVOKABLE void textViewDidChange(const QString &text);
    Q_INVOKABLE bool shouldChangeText(const QString &replacement);
    // A touch on the background ends editing.
    Q_INVOKABLE void touchesEnded();

    // Tag 1 submits; any other tag goes back.
    Q_INVOKABLE void click(int tag);
    // Back to the root of the stack.
    void backClick() override;

    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void textChanged();
    void buttonsChanged();
    // The view takes the keyboard away from the text view.
    void editingEnded();

private:
    void setText(const QString &text, const QColor &color);
    void submit();

    QString m_text;
    QColor m_textColor;
    ActionButton *m_submit = nullptr;
};
