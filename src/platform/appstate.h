#pragma once

// What the service client needs to know of the application's run-time state.
// The application delegate implements it and registers itself at start-up.
class AppState
{
public:
    virtual ~AppState() = default;
    virtual bool hasNet() const = 0;

    // The registered state, or nullptr. With none registered the network counts as available.
    static AppState *current();
    static void setCurrent(AppState *state);
    static bool networkAvailable() { return current() ? current()->hasNet() : true; }
};
