#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A button a screen makes in C++ and its view shows: the view reads the properties and calls click()
// on a tap (touch-up inside). A disabled button ignores taps.
class ButtonModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Buttons are made by the screens")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    using Action = std::function<void()>;

    explicit ButtonModel(const QString &title, Action action, QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setAction(Action action) { m_action = std::move(action); }

    Q_INVOKABLE void click();

signals:
    void titleChanged();
    void enabledChanged();

private:
    QString m_title;
    bool m_enabled = true;
    Action m_action;
};

// The action button of the bases' factory (buttonString), at the frame of the device's size class
// (its look is ActionButtonView's).
class ActionButton : public ButtonModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Buttons are made by the screens")
    Q_PROPERTY(QRectF frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)

public:
    ActionButton(const QString &title, const QRectF &frame, Action action, QObject *parent = nullptr);

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

signals:
    void frameChanged();
    void visibleChanged();

private:
    QRectF m_frame;
    bool m_visible = true;
};

// A navigation-bar button (customButton): a text ending in "png" is an image name shown at 22 x 22;
// any other text is a white title in the 14-point system font, as wide as the text and 22 high.
class BarButton : public ButtonModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Buttons are made by the screens")
    Q_PROPERTY(bool isImage READ isImage CONSTANT)
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(QString imageSource READ imageSource CONSTANT)
    Q_PROPERTY(qreal width READ width CONSTANT)
    Q_PROPERTY(qreal height READ height CONSTANT)
    Q_PROPERTY(int fontSize READ fontSize CONSTANT)

public:
    BarButton(const QString &text, Action action, QObject *parent = nullptr);

    // True for an image name (the text ends in "png").
    static bool isImageName(const QString &text);
    // The button's size for that text.
    static QSizeF sizeFor(const QString &text);

    bool isImage() const { return m_isImage; }
    QString image() const { return m_isImage ? m_text : QString(); }
    QString imageSource() const;
    QString text() const { return m_text; }
    qreal width() const { return m_size.width(); }
    qreal height() const { return m_size.height(); }
    int fontSize() const { return 14; }

private:
    QString m_text;
    bool m_isImage = false;
    QSizeF m_size;
};
