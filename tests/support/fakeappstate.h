#pragma once

#include "appstate.h"

// An AppState for tests with a settable network flag. It registers itself as the current state
// while it lives and puts the previous one back when it goes.
class FakeAppState : public AppState
{
public:
    explicit FakeAppState(bool hasNet = true);
    ~FakeAppState() override;

    FakeAppState(const FakeAppState &) = delete;
    FakeAppState &operator=(const FakeAppState &) = delete;

    bool hasNet() const override { return m_hasNet; }
    void setHasNet(bool hasNet) { m_hasNet = hasNet; }

private:
    bool m_hasNet;
    AppState *m_previous;
};
