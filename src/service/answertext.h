#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An answer's text as the service sent it: its UTF-8 bytes, shared with the reply, and decoded only
// when someone reads it. The envelope is read straight from the same bytes, so an answer is not held
// a second time as UTF-16 while it is read.
class AnswerText
{
public:
    AnswerText() = default; // no text (an empty answer)
    explicit AnswerText(const QByteArray &utf8) : m_utf8(utf8) {}

    // The text; nothing when there is none or its bytes are not UTF-8 (they are refused, not
    // replaced). A leading byte order mark is dropped.
    std::optional<QString> toString() const;

private:
    QByteArray m_utf8;
};
