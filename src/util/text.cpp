// Bounded text helpers.
#include "util/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills fixed buffers and searches, rewrites, copies and parses null-terminated text. copyText
// does the clamping and termination, and appendText hands it the space left after the existing
// text, so both report a cut the same way. formatText derives that result from snprintf instead.
// replaceAll builds each new text in a heap scratch buffer before copying it back.
int copyText(char* dest, size_t size, const char* source)
{
    if (size == 0)
        return 0;
    if (!source)
        source = "";
    size_t length = strlen(source);
    int complete = length < size;
    if (!complete)
        length = size - 1;
    memcpy(dest, source, length);
    dest[length] = '\0';
    return complete;
}

int appendText(char* dest, size_t size, const char* source)
{
    // The bounded scan gives used == size when dest has no terminator, and nothing is then
    // written.
    size_t used = strnlen(dest, size);
    if (used >= size)
        return 0;
    return copyText(dest + used, size - used, source);
}

int formatText(char* dest, size_t size, const char* format, const char* argument)
{
    if (size == 0)
        return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = snprintf(dest, size, format, argument ? argument : "");
#pragma GCC diagnostic pop
    if (length < 0) {
        dest[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text needs, so a result equal to size was cut by one
    // character to fit the terminator.
    return static_cast<size_t>(length) < size;
}

static char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* findNoCase(const char* text, const char* pattern)
{
    if (!text || !pattern || !*text || !*pattern)
        return nullptr;
    for (const char* start = text; *start; ++start) {
        const char* t = start;
        const char* p = pattern;
        while (*p && *t && lowerAscii(*t) == lowerAscii(*p)) {
            ++t;
            ++p;
        }
        // Tested before the end of text, so a match on the last characters counts: "ab" in "xAB".
        if (!*p)
            return start;
        if (!*t)
            return nullptr;  // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

void replaceAll(char* text, size_t size, const char* search, const char* replacement)
{
    enum { scratchSize = 1536 };
    if (!text || !search || !*search || !replacement || strstr(replacement, search))
        return;
    char* scratch = static_cast<char*>(malloc(scratchSize));
    if (!scratch)
        return;
    size_t searchLength = strlen(search);
    size_t replacementLength = strlen(replacement);
    // Restarting from the front also finds matches formed by a replacement: removing "ab" from
    // "aabb" leaves "ab", then nothing.
    for (char* found = strstr(text, search); found; found = strstr(text, search)) {
        size_t before = static_cast<size_t>(found - text);
        size_t after = strlen(found + searchLength);
        size_t total = before + replacementLength + after;
        // total leaves out the terminator, hence >=. Replacements already made stay in text.
        if (total >= scratchSize || total >= size)
            break;
        memcpy(scratch, text, before);
        memcpy(scratch + before, replacement, replacementLength);
        // The extra byte carries the terminator along.
        memcpy(scratch + before + replacementLength, found + searchLength, after + 1);
        memcpy(text, scratch, total + 1);
    }
    free(scratch);
}

char* duplicateString(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (copy)
        memcpy(copy, text, length);
    return copy;
}

long long decimalNumber(const char* text)
{
    if (!text)
        return -1;
    long long number = 0;
    const char* c = text;
    for (; *c >= '0' && *c <= '9'; ++c) {
        int digit = *c - '0';
        // Tested before multiplying, so number never overflows: after 922337203685477580 a 7 is
        // accepted and an 8 gives -1.
        if (number > (0x7FFFFFFFFFFFFFFFLL - digit) / 10)
            return -1;
        number = number * 10 + digit;
    }
    // c == text means there was no leading digit; a non-zero *c means something follows the
    // digits.
    return c == text || *c ? -1 : number;
}
