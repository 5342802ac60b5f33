#pragma once

// The orders library: registers its screens with the screen registry and its QML types. The
// program and the tests call it once (after shopAppInit); calling it again does nothing.
void shopOrdersInit();
