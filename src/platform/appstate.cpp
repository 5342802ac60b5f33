/*
 * Keeps the registered AppState in one file-level pointer, null until setCurrent.
 */
#include "appstate.h"

namespace {
AppState *g_current = nullptr;
}

AppState *AppState::current()
{
    return g_current;
}

void AppState::setCurrent(AppState *state)
{
    g_current = state;
}
