#pragma once

// A screen's own view in a shown window of a phone's size, as the shell hosts it, for tests that
// drive the real view: taps on its items, typing into its fields. It keeps the QML warnings the
// view gives. Header only: the targets that use it link the screen libraries and Qt Quick, the
// support library does not.

#include "shopapp.h"
#include "viewcontroller.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QtTest>

#include <memory>

class ScreenWindow
{
public:
    explicit ScreenWindow(ViewController *screen, QSize size = QSize(375, 667))
    {
        QObject::connect(&m_engine, &QQmlEngine::warnings, &m_engine,
                         [this](const QList<QQmlError> &errors) {
                             for (const QQmlError &e : errors)
                                 warnings.append(e.toString());
                         });
        shopAppSetUpEngine(&m_engine);
        QQmlComponent component(&m_engine, screen->viewUrl());
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(size);
        m_view.reset(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen)}}));
        auto *item = qobject_cast<QQuickItem *>(m_view.get());
        if (!item) {
            m_error = component.errorString();
            return;
        }
        item->setParentItem(m_window->contentItem());
        item->setSize(QSizeF(size));
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            m_error = QStringLiteral("the window was not exposed");
    }

    ~ScreenWindow()
    {
        // The window's textures go with deferred deletions.
        m_view.reset();
        m_window.reset();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    ScreenWindow(const ScreenWindow &) = delete;
    ScreenWindow &operator=(const ScreenWindow &) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *view() const { return qobject_cast<QQuickItem *>(m_view.get()); }

    // The first visible item below the window's root (its overlay included) with the object name.
    QQuickItem *item(const QString &objectName) const
    {
        const QList<QQuickItem *> found = items(objectName);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Every visible item below the window's root with the object name, level by level and, within a
    // level, in the order of their parents' children (a column's rows from the top).
    QList<QQuickItem *> items(const QString &objectName) const
    {
        QList<QQuickItem *> found;
        QList<QQuickItem *> pending = {m_window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == objectName && item->isVisible())
                found.append(item);
            pending.append(item->childItems());
        }
        return found;
    }

    // Waits until the item lies inside the window and has stopped moving (a page sliding in).
    bool waitForRest(QQuickItem *item) const
    {
        QRectF last;
        return waitUntil([&] {
            const QRectF now = item->mapRectToScene(item->boundingRect());
            const bool resting = now == last && QRectF(QPointF(), m_window->size()).contains(now);
            last = now;
            if (!resting)
                QTest::qWait(50);
            return resting;
        });
    }

    // A finger's tap on the middle of the item.
    void tap(QQuickItem *item) const
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // A finger's drag from the middle of the item by dy, slow enough to be no flick: it moves about
    // 5 points a step and holds still before it lifts, so that the view sees no speed at the end
    // (the events' time stamps count only the delays given here, not the time waited).
    void drag(QQuickItem *item, int dy) const
    {
        const QPoint from = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
        const int steps = std::max(16, std::abs(dy) / 5);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(m_window.get(), from + QPoint(0, dy * i / steps), 20);
        for (int i = 0; i < 5; ++i)
            QTest::mouseMove(m_window.get(), from + QPoint(0, dy), 50);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, from + QPoint(0, dy), 50);
    }

    QStringList warnings;

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_view;
    QString m_error;
};
