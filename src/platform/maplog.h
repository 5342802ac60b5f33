#pragma once

#include <QLoggingCategory>

// The map kit's log: "shop.platform.map".
Q_DECLARE_LOGGING_CATEGORY(lcMap)
