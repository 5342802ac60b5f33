/*
 * Looks up an ideograph's pinyin initial by its offset into the generated table.
 */
#include "pinyin.h"

char hanziInitialLetter(char16_t c)
{
    // The range test keeps the index within the table's 20902 letters.
    if (c < HanziTableFirst || c > HanziTableLast)
        return '#';
    return hanziInitialTable[c - HanziTableFirst];
}
