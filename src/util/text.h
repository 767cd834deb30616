// Bounded copying and formatting into fixed buffers, and the few text searches
// and rewrites the program needs. Every write into a fixed buffer goes through here.
#pragma once

#include <cstddef>

// Copies `source` into `dest` of `size` bytes, always terminated when size > 0.
// Returns 1 when all of it fit, 0 when it was cut at size - 1 characters.
int copyText(char* dest, size_t size, const char* source);

// Appends `source` to the text already in `dest`; same result and cutting as copyText.
int appendText(char* dest, size_t size, const char* source);

// Formats one of the program's own format texts with one string argument (null
// stands for empty text). Outside text belongs in `argument`, never in `format`.
// Returns 1 when the result fit, 0 when it was cut at size - 1 characters.
int formatText(char* dest, size_t size, const char* format, const char* argument);

template <size_t N>
int copyText(char (&dest)[N], const char* source) { return copyText(dest, N, source); }
template <size_t N>
int appendText(char (&dest)[N], const char* source) { return appendText(dest, N, source); }
template <size_t N>
int formatText(char (&dest)[N], const char* format, const char* argument)
{
    return formatText(dest, N, format, argument);
}

// First place of `pattern` in `text`, ASCII letters compared without regard to
// case and every other byte exactly; null when either is null or empty or there
// is no match.
const char* findNoCase(const char* text, const char* pattern);

// Replaces every occurrence of `search` in `text` (a buffer of `size` bytes) by
// `replacement`, searching from the start again after each replacement. Stops
// early rather than overflow `text` or the 1536-byte scratch buffer; does nothing
// when `search` is empty or `replacement` contains it (that would never end).
void replaceAll(char* text, size_t size, const char* search, const char* replacement);

// The value of `text` as a decimal number from 0 up, digits only; -1 for
// anything else (empty, a sign, a blank, a trailing character) and for a number
// beyond the largest long long.
long long decimalNumber(const char* text);

// A heap copy of `text` owned by the caller (free with free()); null when out of memory.
char* duplicateString(const char* text);
