/*
 * Keeps one shared toast whose text, position, showing flag and serial are read as properties, and
 * records every request. makeToast shows a request only when its target is visible or absent, and
 * restarts a single-shot timer whose timeout calls hide.
 */
#include "toastservice.h"

#include "viewcontroller.h"

#include <QCoreApplication>

const QString ToastService::NothingText = QStringLiteral("请求返回异常");
const QString ToastService::Center = QStringLiteral("center");

namespace {
QPointer<ToastService> g_instance;
}

ToastService::ToastService(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ToastService::hide);
}

ToastService *ToastService::instance()
{
    if (!g_instance)
        g_instance = new ToastService(QCoreApplication::instance());
    return g_instance;
}

void ToastService::reset()
{
    ToastService *s = instance();
    s->hide();
    s->m_history.clear();
}

void ToastService::makeToast(const std::optional<QString> &message, double seconds, const QString &position,
                             ViewController *target)
{
    ToastRecord record;
    record.text = message.value_or(NothingText);
    record.seconds = seconds;
    record.position = position;
    record.target = target;
    record.targetClass = target ? target->className() : QString();
    // A request for a hidden target is recorded but leaves the toast on show and its timer
    // untouched.
    record.shown = !target || target->isVisible();
    m_history.append(record);
    if (!record.shown)
        return;
    m_text = record.text;
    m_position = position;
    m_showing = true;
    ++m_serial;
    // Seconds are clamped to 0..60, then turned into milliseconds: 2.5 gives 2500, 90 gives 60000.
    m_timer.start(int(qBound(0.0, seconds, 60.0) * 1000));
    emit toastChanged();
}

QStringList ToastService::texts() const
{
    QStringList list;
    for (const ToastRecord &r : m_history)
        list.append(r.text);
    return list;
}

void ToastService::hide()
{
    m_timer.stop();
    if (!m_showing)
        return;
    m_showing = false;
    emit toastChanged();
}
