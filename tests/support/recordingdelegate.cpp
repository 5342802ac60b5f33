/*
 * Each delegate callback packs its arguments into a Call tagged with its kind and hands it to
 * record, which appends it to calls, emits called and then runs the onCall hook.
 */
#include "recordingdelegate.h"

#include "waituntil.h"

bool RecordingDelegate::waitForCalls(qsizetype n, int timeoutMs)
{
    // Counts every recorded call, including those present before the wait began, so n is a total.
    return waitUntil([&] { return calls.size() >= n; }, timeoutMs);
}

void RecordingDelegate::opSuccess(const QVariant &result)
{
    Call call;
    call.kind = Kind::Success;
    call.result = result;
    record(std::move(call));
}

void RecordingDelegate::opFail(const std::optional<QString> &message)
{
    Call call;
    call.kind = Kind::Fail;
    call.message = message;
    record(std::move(call));
}

void RecordingDelegate::opFailForErrorCode(qint64 code)
{
    Call call;
    call.kind = Kind::FailForErrorCode;
    call.code = code;
    record(std::move(call));
}

void RecordingDelegate::opSuccess(const QVariant &list, qint64 total, qint64 pages)
{
    Call call;
    call.kind = Kind::SuccessTotalPages;
    call.result = list;
    call.total = total;
    call.pages = pages;
    record(std::move(call));
}

void RecordingDelegate::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Call call;
    call.kind = Kind::SuccessTag;
    call.result = result;
    call.tag = tag;
    record(std::move(call));
}

void RecordingDelegate::record(Call call)
{
    // Appended before the signal and the hook, so both already see this call in calls.
    calls.append(call);
    emit called();
    if (onCall)
        onCall(call); // a copy: the hook may clear the list
}
