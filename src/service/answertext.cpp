/*
 * Decodes the held bytes only on request. Invalid UTF-8 gives nothing, as do empty bytes, rather
 * than an empty text.
 */
#include "answertext.h"

#include <QStringDecoder>

std::optional<QString> AnswerText::toString() const
{
    if (m_utf8.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(m_utf8);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
