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
