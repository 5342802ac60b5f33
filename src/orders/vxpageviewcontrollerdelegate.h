#pragma once

#include <QRectF>

class VxPageViewController;

// A page hosted by the pager: told once, when the pager builds its container, of the pager and of
// the container's bounds.
class VxPageViewControllerDelegate
{
public:
    virtual ~VxPageViewControllerDelegate() = default;
    virtual void vxPageViewController(VxPageViewController *pager, const QRectF &frame) = 0;
};
