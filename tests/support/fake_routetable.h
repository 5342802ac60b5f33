#pragma once

#include "routetable.h"

#include <QList>

// A routing table a test writes: whether it has a default route, and the addresses it has a route
// to. Changes are reported as the kernel's table reports them.
class ScriptedRouteTable : public RouteTable
{
    Q_OBJECT
public:
    explicit ScriptedRouteTable(bool defaultRoute = false, QList<QHostAddress> routes = {})
        : m_defaultRoute(defaultRoute), m_routes(std::move(routes))
    {
    }

    bool available() const override { return true; }
    std::optional<bool> routeTo(const QHostAddress &address) override
    {
        ++m_questions;
        return m_defaultRoute || m_routes.contains(address);
    }
    std::optional<bool> hasDefaultRoute() override
    {
        ++m_questions;
        return m_defaultRoute;
    }

    void set(bool defaultRoute, QList<QHostAddress> routes = {})
    {
        m_defaultRoute = defaultRoute;
        m_routes = std::move(routes);
        emit changed();
    }
    int questions() const { return m_questions; }

private:
    bool m_defaultRoute;
    QList<QHostAddress> m_routes;
    int m_questions = 0;
};
