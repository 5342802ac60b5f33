#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The web service's methods. Each request names one of them in the signed body ("method").
// VersionGet stays last: the checks of the table below count the methods by it.
enum class ServiceMethod
{
    ShopLogin,
    ShopAdd,
    ShopForgetPassword,
    ShopChangePassword,
    ShopGet,
    ShopGetType,
    ShopReassign,
    ShopUploadPushToken,
    OrderGet,
    OrderGetList,
    OrderGetAddress,
    OrderAdd,
    OrderAddList,
    OrderCancel,
    CourierGetList,
    StatsShop,
    PlatformGetList,
    PlatformBind,
    BalanceGetList,
    BalanceWithdraw,
    PayAdd,
    PayGet,
    CaptchaImage,
    CaptchaSms,
    MessageGetList,
    MessageGet,
    AdviceAdd,
    VersionGet,
};

// Whether the transport may send a request again by itself when its connection closed before any
// answer (as when the service closes a kept-alive connection just as the request goes out on it).
// A method that creates or moves something is sent once: a second copy could make a second order,
// payment or message, so such a request fails with the network text and the shop decides. A
// read-only method may go again: the service did not act on the first copy, or acting twice
// changes nothing.
enum class Resending : quint8
{
    Unstated, // the table gives every method one of the two below
    SentOnce,
    MayResend,
};

// The one table of the service's methods, in the order of the enumeration: the name and whether a
// request may be sent again.
struct ServiceMethodName
{
    ServiceMethod method;
    std::string_view name;
    Resending resending = Resending::Unstated;
};

inline constexpr std::array<ServiceMethodName, 28> ServiceMethodTable = {{
    {ServiceMethod::ShopLogin, "shop.login", Resending::SentOnce}, // a new session each time
    {ServiceMethod::ShopAdd, "shop.add", Resending::SentOnce},
    {ServiceMethod::ShopForgetPassword, "shop.forget_password", Resending::SentOnce},
    {ServiceMethod::ShopChangePassword, "shop.change_password", Resending::SentOnce},
    {ServiceMethod::ShopGet, "shop.get", Resending::MayResend},
    {ServiceMethod::ShopGetType, "shop.get_type", Resending::MayResend},
    {ServiceMethod::ShopReassign, "shop.reassign", Resending::SentOnce},
    {ServiceMethod::ShopUploadPushToken, "shop.upload_push_token", Resending::SentOnce},
    {ServiceMethod::OrderGet, "order.get", Resending::MayResend},
    {ServiceMethod::OrderGetList, "order.get_list", Resending::MayResend},
    {ServiceMethod::OrderGetAddress, "order.get_address", Resending::MayResend},
    {ServiceMethod::OrderAdd, "order.add", Resending::SentOnce},
    {ServiceMethod::OrderAddList, "order.add_list", Resending::SentOnce},
    {ServiceMethod::OrderCancel, "order.cancel", Resending::SentOnce},
    {ServiceMethod::CourierGetList, "courier.get_list", Resending::MayResend},
    {ServiceMethod::StatsShop, "stats.shop", Resending::MayResend},
    {ServiceMethod::PlatformGetList, "platform.get_list", Resending::MayResend},
    {ServiceMethod::PlatformBind, "platform.bind", Resending::SentOnce},
    {ServiceMethod::BalanceGetList, "balance.get_list", Resending::MayResend},
    {ServiceMethod::BalanceWithdraw, "balance.withdraw", Resending::SentOnce},
    {ServiceMethod::PayAdd, "pay.add", Resending::SentOnce},
    {ServiceMethod::PayGet, "pay.get", Resending::MayResend},
    {ServiceMethod::CaptchaImage, "captcha.image", Resending::MayResend},
    {ServiceMethod::CaptchaSms, "captcha.sms", Resending::SentOnce}, // sends a text message
    {ServiceMethod::MessageGetList, "message.get_list", Resending::MayResend},
    {ServiceMethod::MessageGet, "message.get", Resending::MayResend},
    {ServiceMethod::AdviceAdd, "advice.add", Resending::SentOnce},
    {ServiceMethod::VersionGet, "version.get", Resending::MayResend},
}};

namespace servicemethods_detail {
constexpr bool tableInEnumOrder()
{
    for (std::size_t i = 0; i < ServiceMethodTable.size(); ++i) {
        if (static_cast<std::size_t>(ServiceMethodTable[i].method) != i)
            return false;
    }
    return true;
}
constexpr bool everyRowComplete()
{
    for (const ServiceMethodName &row : ServiceMethodTable) {
        if (row.name.empty() || row.resending == Resending::Unstated)
            return false;
    }
    return true;
}
} // namespace servicemethods_detail
static_assert(servicemethods_detail::tableInEnumOrder(), "ServiceMethodTable must follow the enumeration");
static_assert(std::size_t(ServiceMethod::VersionGet) + 1 == ServiceMethodTable.size(),
              "every service method has its row in ServiceMethodTable, the last one included");
static_assert(servicemethods_detail::everyRowComplete(),
              "every row of ServiceMethodTable names its method and says whether it may be sent again");

// The method of that name, or nothing when the service has none of that name.
inline std::optional<ServiceMethod> serviceMethodNamed(QStringView name)
{
    for (const ServiceMethodName &row : ServiceMethodTable) {
        if (name == QLatin1StringView(row.name.data(), qsizetype(row.name.size())))
            return row.method;
    }
    return std::nullopt;
}

inline Resending resendingOf(ServiceMethod method)
{
    return ServiceMethodTable[static_cast<std::size_t>(method)].resending;
}

// The method's name as the service spells it, e.g. "order.get_list".
inline QString methodName(ServiceMethod method)
{
    const std::string_view name = ServiceMethodTable[static_cast<std::size_t>(method)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
