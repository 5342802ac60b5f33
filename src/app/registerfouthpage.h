#pragma once

#include "kmrbasecontroller.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class ActionButton;

// The last page of registration (which 0) and of the password reset (which 1); "返回" makes a new
// sign-in screen the window's root. Registration does not sign the shop in.
class RegisterFouthPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int which READ which WRITE setWhich NOTIFY textsChanged)
    Q_PROPERTY(QString titleA READ titleA NOTIFY textsChanged)
    Q_PROPERTY(QString label1 READ label1 NOTIFY textsChanged)
    Q_PROPERTY(QString label2 READ label2 NOTIFY textsChanged)
    Q_PROPERTY(bool labelsHidden READ labelsHidden NOTIFY textsChanged)
    Q_PROPERTY(ActionButton *backBtn READ backBtn NOTIFY buttonsChanged)

public:
    explicit RegisterFouthPage(QObject *parent = nullptr);

    int which() const { return m_which; }
    void setWhich(int which);
    QString titleA() const { return m_titleA; }
    QString label1() const { return m_label1; }
    QString label2() const { return m_label2; }
    bool labelsHidden() const { return m_labelsHidden; }
    ActionButton *backBtn() const { return m_backBtn; }

    // The base's load steps, the reset road's texts, then "返回".
    void viewDidLoad() override;
    Q_INVOKABLE void backToLogin();

signals:
    void textsChanged();
    void buttonsChanged();

private:
    int m_which = 0;
    QString m_titleA;
    QString m_label1;
    QString m_label2;
    bool m_labelsHidden = false;
    ActionButton *m_backBtn = nullptr;
};
