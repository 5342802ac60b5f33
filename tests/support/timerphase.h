#pragma once

#include <QElapsedTimer>
#include <QThread>

// Returns just after the monotonic clock (the one Qt's timers run on) has passed a half-second mark,
// 85 to 95 ms past it. A coarse timer started then is rounded down to that mark and fires up to 5 %
// early; a precise one never fires early. Tests of a minimum wait start their timer here, so that a
// coarse timer shows itself every time.
inline void startJustPastHalfSecond()
{
    for (;;) {
        QElapsedTimer now;
        now.start();
        const qint64 phase = now.msecsSinceReference() % 500;
        if (phase >= 85 && phase <= 95)
            return;
        QThread::usleep(1000);
    }
}
