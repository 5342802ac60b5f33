#pragma once

class SandboxService;

// The demo data: two shops (the demo shop and a second one for cross-shop checks), platforms (two of
// them bound to the demo shop), couriers with Chinese and ASCII names, orders in every state over
// several days, balance records (more than twenty today) and messages (more than forty).
namespace DemoData {
void write(SandboxService &service);

constexpr long long DemoShopId = 1001;
constexpr long long SecondShopId = 1002;
} // namespace DemoData
