#pragma once

#include <QString>

#include <optional>

// Money amounts as the shop types them and as the service stores them, in whole cents.
namespace AmountText {

// An amount typed by the shop: 1 to 8 digits, optionally a point and 1 or 2 decimals, nothing else
// (no sign, blank, exponent or grouping). Nothing for any other text.
std::optional<qint64> typedCents(const QString &text);

// A figure of the service ("100", "100.5", "100.005"), blanks around it allowed, floored to whole
// cents. Nothing for a text that is not a plain non-negative decimal number.
std::optional<qint64> flooredCents(const QString &text);

} // namespace AmountText
