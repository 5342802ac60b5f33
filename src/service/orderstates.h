#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Order state codes as the service sends them in "order_status", with the titles the order row and
// the order detail show, and the statistics field that counts each state.
namespace OrderStates {

struct State
{
    QStringView code;
    QStringView title; // empty: the state has no title of its own
    QStringView statsField;
};

inline constexpr State States[] = {
    {u"10", u"待取单", u"total_new_number"},      // sent; no courier has taken it yet
    {u"20", u"待配送", u"total_confirm_number"},  // a courier accepted it; delivery not started
    {u"30", u"配送中", u"total_delivery_number"}, // in delivery
    {u"40", u"已完成", u"total_finish_number"},   // delivered
    {u"98", u"", u"total_cancel_number"},         // cancelled
    {u"99", u"已取消", u"total_cancel_number"},   // cancelled
};

// The groups the order list's tabs ask for with "order_status".
inline constexpr QStringView ListGroups[] = {u"10,20,30", u"40", u"98,99"};

// The statistics fields and the titles the statistics pages show for them (total_order_number,
// all orders, has none).
struct StatsTitle
{
    QStringView field;
    QStringView title;
};

inline constexpr StatsTitle StatsTitles[] = {
    {u"total_new_number", u"待取单"},       {u"total_confirm_number", u"待配送"},
    {u"total_delivery_number", u"配送中"},  {u"total_finish_number", u"已送达"},
    {u"total_cancel_number", u"已取消"},    {u"total_order_amount", u"订单总金额"},
    {u"total_collect_amount", u"代收金额"},
};

// The title of a state code; nothing for an unknown code or one without a title ("98").
inline std::optional<QString> titleForCode(QStringView code)
{
    for (const State &state : States) {
        if (state.code == code)
            return state.title.isEmpty() ? std::nullopt : std::optional<QString>(state.title.toString());
    }
    return std::nullopt;
}

// The title the statistics pages show for a field; nothing for a field without one.
inline std::optional<QString> statsTitle(QStringView field)
{
    for (const StatsTitle &entry : StatsTitles) {
        if (entry.field == field)
            return entry.title.toString();
    }
    return std::nullopt;
}

} // namespace OrderStates
