#pragma once

#include <QByteArray>

// An answer of about `size` bytes: a JSON array of one element written again and again, the shape the
// reader's memory is measured on.
inline QByteArray repeatedAnswer(const QByteArray &element, qsizetype size)
{
    const qsizetype count = (size - 2) / (element.size() + 1);
    QByteArray answer;
    answer.reserve(count * (element.size() + 1) + 1);
    answer += '[';
    for (qsizetype i = 0; i < count; ++i) {
        answer += element;
        answer += ',';
    }
    answer[answer.size() - 1] = ']';
    return answer;
}

// An answer of about `size` bytes that is one object of distinct keys, each with the value 0: the
// decimal numbers from 1000000 up, 12 bytes a member ("1000000":0,), so that 16 MiB hold some
// 1.4 million keys.
inline QByteArray distinctKeysAnswer(qsizetype size)
{
    QByteArray answer;
    answer.reserve(size);
    answer += '{';
    for (qint64 key = 1000000; answer.size() + 12 <= size; ++key) {
        answer += '"';
        answer += QByteArray::number(key);
        answer += "\":0,";
    }
    answer[answer.size() - 1] = '}';
    return answer;
}
