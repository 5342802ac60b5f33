#pragma once

#include <QtGlobal>

// The most heap a stretch of code holds at once, above what was held when it began: the measure of
// what reading or building something costs at its worst, which the bytes still held afterwards do
// not show. Counts every allocation of the process (C and C++ heaps alike) while a HeapPeak lives.
// Under AddressSanitizer it uses the sanitizer's allocation hooks (requested sizes); elsewhere the
// executable that uses it takes over malloc and its kin, counting usable sizes, and passes every
// call on to the C library's own allocator. One HeapPeak at a time, on one thread.
class HeapPeak
{
public:
    HeapPeak();
    ~HeapPeak();
    HeapPeak(const HeapPeak &) = delete;
    HeapPeak &operator=(const HeapPeak &) = delete;

    qint64 peakBytes() const; // the highest level reached since construction, above the start
    qint64 heldBytes() const; // the level now, above the start
};
