#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

// The web service's methods. Each request names one of them in the signed body ("method").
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

// The one table of method names, in the order of the enumeration.
struct ServiceMethodName
{
    ServiceMethod method;
    std::string_view name;
};

inline constexpr std::array<ServiceMethodName, 28> ServiceMethodTable = {{
    {ServiceMethod::ShopLogin, "shop.login"},
    {ServiceMethod::ShopAdd, "shop.add"},
    {ServiceMethod::ShopForgetPassword, "shop.forget_password"},
    {ServiceMethod::ShopChangePassword, "shop.change_password"},
    {ServiceMethod::ShopGet, "shop.get"},
    {ServiceMethod::ShopGetType, "shop.get_type"},
    {ServiceMethod::ShopReassign, "shop.reassign"},
    {ServiceMethod::ShopUploadPushToken, "shop.upload_push_token"},
    {ServiceMethod::OrderGet, "order.get"},
    {ServiceMethod::OrderGetList, "order.get_list"},
    {ServiceMethod::OrderGetAddress, "order.get_address"},
    {ServiceMethod::OrderAdd, "order.add"},
    {ServiceMethod::OrderAddList, "order.add_list"},
    {ServiceMethod::OrderCancel, "order.cancel"},
    {ServiceMethod::CourierGetList, "courier.get_list"},
    {ServiceMethod::StatsShop, "stats.shop"},
    {ServiceMethod::PlatformGetList, "platform.get_list"},
    {ServiceMethod::PlatformBind, "platform.bind"},
    {ServiceMethod::BalanceGetList, "balance.get_list"},
    {ServiceMethod::BalanceWithdraw, "balance.withdraw"},
    {ServiceMethod::PayAdd, "pay.add"},
    {ServiceMethod::PayGet, "pay.get"},
    {ServiceMethod::CaptchaImage, "captcha.image"},
    {ServiceMethod::CaptchaSms, "captcha.sms"},
    {ServiceMethod::MessageGetList, "message.get_list"},
    {ServiceMethod::MessageGet, "message.get"},
    {ServiceMethod::AdviceAdd, "advice.add"},
    {ServiceMethod::VersionGet, "version.get"},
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
} // namespace servicemethods_detail
static_assert(servicemethods_detail::tableInEnumOrder(), "ServiceMethodTable must follow the enumeration");

// The method's name as the service spells it, e.g. "order.get_list".
inline QString methodName(ServiceMethod method)
{
    const std::string_view name = ServiceMethodTable[static_cast<std::size_t>(method)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
