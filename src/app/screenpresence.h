#pragma once

class KmrBaseController;

// What a screen is to the rest of the client: most screens are plain; six are singled out by the
// load steps and by the notice routing. A screen sets its role in its constructor.
enum class ScreenRole
{
    Plain,
    SignIn,  // keeps its own background
    SendTab, // the three tab roots get no back button
    OrderListTab,
    SettingsTab,
    MessageCentre, // refreshed by message notices
    Balance,       // refreshed by balance notices
};

// Told by the screen base each time a screen is about to come on screen; the application delegate
// keeps the last one and the page flags that follow from its role.
class ScreenPresence
{
public:
    virtual ~ScreenPresence() = default;
    virtual void screenWillAppear(KmrBaseController *screen, ScreenRole role) = 0;
};
