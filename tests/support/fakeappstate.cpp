/*
 * Installs itself as the current AppState; the destructor restores the previous one only if this
 * is still current.
 */
#include "fakeappstate.h"

FakeAppState::FakeAppState(bool hasNet) : m_hasNet(hasNet), m_previous(AppState::current())
{
    AppState::setCurrent(this);
}

FakeAppState::~FakeAppState()
{
    if (AppState::current() == this)
        AppState::setCurrent(m_previous);
}
