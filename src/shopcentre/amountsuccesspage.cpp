/*
 * The constructor fixes the page's texts and size class. viewDidLoad sets up the bar and the back
 * button, and click unwinds the stack to the nearest balance screen.
 */
#include "amountsuccesspage.h"

#include "buttons.h"
#include "navigationstack.h"

AmountSuccessPage::AmountSuccessPage(const QString &title, const QString &headline,
                                     const QString &amountFormat, QObject *parent)
    : KmrBaseController(parent), m_title(title), m_headline(headline), m_amountFormat(amountFormat),
      m_small(DeviceProfile::current().longSide() <= 568)
{
}

// An unchanged amount emits nothing, so the amount line is redrawn only on a real change.
void AmountSuccessPage::setRechargeAmount(const QString &amount)
{
    if (m_amount == amount)
        return;
    m_amount = amount;
    emit amountChanged();
}

void AmountSuccessPage::viewDidLoad()
{
    // Without the base's load steps: no progress indicator, the bar keeps its look.
    ViewController::viewDidLoad();
    setBackgroundColor(QColor(230, 230, 230));
    setTitle(m_title);
    setNavigationLeft(BackImage, [this] { click(); });
    // The button's top is 220 on a small phone, else 233.
    m_backBtn = buttonString(QStringLiteral("返回"), m_small ? 220 : 233, [this] { click(); });
    emit backBtnChanged();
}

void AmountSuccessPage::click()
{
    NavigationStack *stack = navigationController();
    if (!stack)
        return;
    const QList<ViewController *> screens = stack->screens();
    // The walk goes from the top of the stack down, so when there are several balance screens the
    // nearest one wins.
    for (auto it = screens.crbegin(); it != screens.crend(); ++it) {
        const auto *screen = qobject_cast<KmrBaseController *>(*it);
        if (screen && screen->role() == ScreenRole::Balance) {
            stack->popTo(*it, true);
            return;
        }
    }
    stack->popToRoot(true);
}
