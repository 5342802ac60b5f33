#pragma once

#include "jsonvalue.h"

#include <QString>
#include <optional>

// The client's only JSON reader and writer.
//
// The reader is strict RFC 8259: an object or an array at the top level, only whitespace after it,
// no trailing commas, leading zeros or '+', no raw control characters in strings, surrogate escapes
// paired, nesting at most 512 levels, numbers whose value, written as d.ddd times ten to the N, has
// N within +-1000 (whatever exponent the text writes). Any error gives nothing.
//
// The writer emits no whitespace, writes members in the object's own order, escapes only '"', '\\'
// and characters below U+0020 (\b \t \n \f \r, others as \u00xx), leaves '/' and non-ASCII as they
// are, writes a lone surrogate (which has no UTF-8 form and which the reader refuses) as U+FFFD, and
// fails (gives nothing) for a top level that is not an object or array, nesting deeper than 512
// levels, an Undefined value or a non-finite number. What it writes, the reader reads back.
namespace QvJsonUtility {
constexpr int MaxDepth = 512;

std::optional<JsonValue> jsonValueFromString(const QString &text);
std::optional<JsonValue> jsonValueFromUtf8(const QByteArray &utf8);
std::optional<QString> jsonValueFromObject(const JsonValue &value);
} // namespace QvJsonUtility
