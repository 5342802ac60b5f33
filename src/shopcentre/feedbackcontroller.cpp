/*
 * Keeps the feedback text and its colour here, fed by the text view's callbacks, and sends the
 * text on "提交". The button is disabled while a submission runs and enabled again on its answer; a
 * successful answer also clears the text.
 */
#include "feedbackcontroller.h"

#include "buttons.h"
#include "kmrlayout.h"
#include "navigationstack.h"
#include "operations.h"
#include "requestparams.h"

const QString FeedBackController::Title = QStringLiteral("意见反馈");
const QString FeedBackController::HintText = QStringLiteral("  请输入您宝贵的意见");
const QString FeedBackController::EmptyText = QStringLiteral("输入项为空");
const QString FeedBackController::SuccessText = QStringLiteral("反馈成功");
const QString FeedBackController::Indent = QStringLiteral("  ");

namespace {
const QColor IndentColor = KmrLayout::colorWithHex(0xE3E3E3);
const QColor TypedColor = KmrLayout::colorWithHex(0x333333);
} // namespace

FeedBackController::FeedBackController(QObject *parent) : KmrBaseController(parent), m_textColor(TypedColor)
{
}

void FeedBackController::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setTitle(Title);
    setBackgroundColor(KmrLayout::colorWithHex(0xE6E6E6));
    setNavigationLeft(BackImage, [this] { click(0); });
    // A reload makes a fresh button. The old one is deleted later, after buttonsChanged has moved
    // the view to the new one.
    ActionButton *old = m_submit;
    m_submit = buttonString(QStringLiteral("提交"), 268, [this] { click(1); });
    emit buttonsChanged();
    if (old)
        old->deleteLater();
}

void FeedBackController::setText(const QString &text, const QColor &color)
{
    // Text and colour share textChanged, so a change of colour alone also notifies.
    if (m_text == text && m_textColor == color)
        return;
    m_text = text;
    m_textColor = color;
    emit textChanged();
}

void FeedBackController::textViewDidBeginEditing()
{
    // Only the empty text view (the hint on show) gets the indent; typed text stays.
    if (m_text.isEmpty())
        setText(Indent, IndentColor);
}

void FeedBackController::textViewDidChange(const QString &text)
{
    setText(text, TypedColor);
}

bool FeedBackController::shouldChangeText(const QString &replacement)
{
    // A lone newline (the return key) is not inserted; it ends editing instead.
    if (replacement == QLatin1String("\n")) {
        emit editingEnded();
        return false;
    }
    return true;
}

void FeedBackController::touchesEnded()
{
    emit editingEnded();
}

void FeedBackController::click(int tag)
{
    if (tag == 1)
        submit();
    else
        backClick();
}

void FeedBackController::backClick()
{
    if (NavigationStack *stack = navigationController())
        stack->popToRoot(true);
}

void FeedBackController::submit()
{
    // One opinion per tap: the button is off while it is being sent.
    if (operation() && operation()->isRunning())
        return;
    // The hint is no opinion, nor is a text of blanks.
    if (m_text.trimmed().isEmpty()) {
        makeToast(EmptyText, 3.0);
        return;
    }
    if (m_submit)
        m_submit->setEnabled(false);
    // The text goes as typed, indent included; only the blank check trims it.
    auto op = makeOperation<SubmitOpinionOperation>(this, RequestParams::adviceAdd(m_text));
    setOperation(op);
    op->executeOp();
}

void FeedBackController::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isCurrentAnswer())
        return;
    // On success the button comes back, the text empties so the placeholder shows again, and the
    // keyboard goes.
    if (m_submit)
        m_submit->setEnabled(true);
    setText(QString(), TypedColor);
    emit editingEnded();
    makeToast(SuccessText, 3.0);
}

void FeedBackController::opFail(const std::optional<QString> &message)
{
    if (!isCurrentAnswer())
        return;
    // The button comes back before the base reports the failure.
    if (m_submit)
        m_submit->setEnabled(true);
    KmrBaseController::opFail(message);
}
