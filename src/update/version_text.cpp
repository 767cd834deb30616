// Version texts: the home server's offer and the program's own way of
// writing a file version, both as numbers of the file version's form.
#include "update/version_text.h"

#include <cstring>
#include <string>

#include "util/text.h"

// Converts between dotted version text and one 64-bit number of four 16-bit fields, so that
// versions compare as plain integers. The parser accepts no blanks or line ends, so text read with
// them must go through trimVersionText first.
void trimVersionText(char* text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    text[length] = '\0';
}

int parseVersionText(const char* text, unsigned long long* version)
{
    if (!text || !version)
        return 0;
    unsigned long long parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char* p = text;
    for (;;) {
        // Tested where each number starts, this refuses a fifth number, empty text and a trailing
        // dot alike: "1.3." fails here on the terminator.
        if (count == 4 || *p < '0' || *p > '9')
            return 0;
        unsigned long number = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + static_cast<unsigned long>(*p++ - '0');
            // Checking after each digit keeps the value at 655359 or less, so a long digit run
            // cannot overflow it.
            if (number > 0xFFFF)
                return 0;
        }
        parts[count++] = number;
        if (*p == '\0')
            break;
        if (*p++ != '.')
            return 0;
    }
    *version = (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
    return 1;
}

int offeredIsNewer(const char* stored, const char* offered)
{
    unsigned long long offeredVersion = 0;
    unsigned long long storedVersion = 0;
    if (!parseVersionText(offered, &offeredVersion))
        return 0;
    if (!parseVersionText(stored, &storedVersion))
        storedVersion = 0;
    return offeredVersion > storedVersion;
}

int versionText(unsigned long long version, char* text, size_t size)
{
    // The longest result, "65535.65535.65535.65535", takes 24 bytes with its terminator, so the
    // appends always fit.
    char result[32] = "";
    int parts = (version & 0xFFFF) ? 4 : 3;
    for (int i = 0; i < parts; ++i) {
        if (i)
            appendText(result, ".");
        appendText(result, std::to_string((version >> (48 - 16 * i)) & 0xFFFF).c_str());
    }
    return copyText(text, size, result);
}
