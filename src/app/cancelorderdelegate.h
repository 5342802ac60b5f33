#pragma once

#include <QString>

// The opener of the cancel screen, told when its order was cancelled: `index` is the row it gave
// the screen, `orderId` the order that row held then.
class CancelOrderDelegate
{
public:
    virtual ~CancelOrderDelegate() = default;
    virtual void callBack(int index, const QString &orderId) = 0;
};
