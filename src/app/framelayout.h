#pragma once

#include <QList>
#include <QMetaProperty>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// An item that places its descendants from a frames value (a gadget with a QRectF member per
// control): a descendant whose objectName is the name of a member gets that rectangle as its
// position and size, in its parent's coordinates. A frames value that changes places them again.
//
// A list row lays itself out through it in one call instead of one binding per coordinate: the
// bindings of a delegate are all evaluated for every row that comes on screen, and each reading of
// a member of a gadget copies the whole gadget.
class FrameLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant frame READ frame WRITE setFrame NOTIFY frameChanged)

public:
    explicit FrameLayout(QQuickItem *parent = nullptr);

    QVariant frame() const { return m_frame; }
    void setFrame(const QVariant &frame);

signals:
    void frameChanged();

protected:
    void componentComplete() override;

private:
    // Finds the descendants named after the frames value's rectangles.
    void collect();
    void place();

    QVariant m_frame;
    const QMetaObject *m_collectedFor = nullptr;
    QList<std::pair<QQuickItem *, QMetaProperty>> m_placed;
};
