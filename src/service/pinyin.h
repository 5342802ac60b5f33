#pragma once

#include <QChar>
#include <string_view>

// Pinyin initials of the CJK unified ideographs U+4E00..U+9FA5, used to index names (couriers).

inline constexpr char16_t HanziTableFirst = 0x4E00;
inline constexpr char16_t HanziTableLast = 0x9FA5;
inline constexpr std::size_t HanziTableSize = HanziTableLast - HanziTableFirst + 1; // 20902

// One lower-case letter per ideograph in code-point order (a-z; never i, u or v). Generated data.
extern const std::string_view hanziInitialTable;

// The lower-case pinyin initial of an ideograph in the table's range, '#' for any other code unit.
char hanziInitialLetter(char16_t c);
