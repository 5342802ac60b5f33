/*
 * Defines the logging category that the map kit's header declares.
 */
#include "maplog.h"

Q_LOGGING_CATEGORY(lcMap, "shop.platform.map")
