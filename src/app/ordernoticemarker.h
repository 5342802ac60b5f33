#pragma once

class JPushInfo;

// The order list's root, as the other tabs see it: a pushed order notice that arrives while another
// tab is on show is marked on the list (a dot on its group) through Biaoji().
class OrderNoticeMarker
{
public:
    virtual ~OrderNoticeMarker() = default;
    virtual void Biaoji(const JPushInfo &info) = 0;
};
