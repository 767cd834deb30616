// Bounded copying and formatting, and in-place replacement.
#include <gtest/gtest.h>

#include <cstring>

#include "util/text.h"

// A result of 1 means the whole text fitted, 0 that it was cut. The buffer ends up terminated in
// both cases.
TEST(BoundedText, CopyAppendAndFormatCutAndReportOverlongText)
{
    // Six bytes hold five characters and the terminator, so "12345" is the longest text that fits.
    char small[6];
    EXPECT_EQ(copyText(small, "12345"), 1);
    EXPECT_STREQ(small, "12345");
    EXPECT_EQ(copyText(small, "123456"), 0);
    EXPECT_STREQ(small, "12345");  // cut, still terminated
    // Null is taken as empty text: it counts as success and clears what was there.
    EXPECT_EQ(copyText(small, nullptr), 1);
    EXPECT_STREQ(small, "");

    copyText(small, "abc");
    EXPECT_EQ(appendText(small, "de"), 1);
    EXPECT_EQ(appendText(small, "f"), 0);
    EXPECT_STREQ(small, "abcde");

    char line[16];
    EXPECT_EQ(formatText(line, "Failed: %s", "x"), 1);
    EXPECT_STREQ(line, "Failed: x");
    EXPECT_EQ(formatText(line, "Failed to get: %s", "a long argument"), 0);
    // Fifteen characters remain, exactly "Failed to get: ", so nothing of the argument survives
    // the cut.
    EXPECT_EQ(strlen(line), sizeof line - 1);
    // Outside text is data: conversions inside the argument stay as they are.
    EXPECT_EQ(formatText(line, "%s", "%s%n%x"), 1);
    EXPECT_STREQ(line, "%s%n%x");
    EXPECT_EQ(formatText(line, "no conversion", nullptr), 1);
    EXPECT_EQ(formatText(line, "[%s]", nullptr), 1);
    EXPECT_STREQ(line, "[]");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithinItsBuffer)
{
    // In these literals "\\n" is a backslash followed by the letter n, as a catalogue would spell
    // a line break. In "aabb" the match at index 1 gives "aab", which holds "ab" again and becomes
    // "aa"; a single left-to-right pass would stop at "aab". The last row would need 7 + 12
    // characters and a terminator, 20 bytes.
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"no line breaks", "\\n", "\r\n", "no line breaks"},
        {"one\\ntwo\\nthree", "\\n", "\r\n", "one\r\ntwo\r\nthree"},
        {"\\n\\n", "\\n", "\r\n", "\r\n\r\n"},
        {"aabb", "ab", "a", "aa"},            // each search starts again from the beginning
        {"abc", "b", "xbx", "abc"},           // would never end: left alone
        {"abc", "", "x", "abc"},
        {"12345678", "4", "xxxxxxxxxxxx", "12345678"},  // would not fit the 16-byte buffer
    };
    for (const Case& c : cases) {
        char text[16];
        copyText(text, c.text);
        replaceAll(text, sizeof text, c.search, c.replacement);
        EXPECT_STREQ(text, c.expected) << c.text;
    }
}

TEST(ReplaceAll, StaysWithinTheScratchBufferForLongTexts)
{
    // With 4000 bytes the destination has ample room, so it is the text's own length, 1600, that
    // makes the first call leave it alone.
    static char text[4000];
    memset(text, 'a', 1600);
    text[1600] = '\0';
    memcpy(text + 10, "\\n", 2);
    replaceAll(text, sizeof text, "\\n", "\r\n");
    EXPECT_EQ(text[10], '\\');  // over 1536 bytes: nothing replaced
    // Shortened to 1400 characters, the same text with the same escape at offset 10 is now
    // replaced.
    text[1400] = '\0';
    replaceAll(text, sizeof text, "\\n", "\r\n");
    EXPECT_EQ(text[10], '\r');
}

TEST(DuplicateString, ReturnsAnIndependentHeapCopy)
{
    char source[] = "catalogue value";
    char* copy = duplicateString(source);
    ASSERT_NE(copy, nullptr);
    // Changing the source after the copy shows that the two share no storage.
    source[0] = 'X';
    EXPECT_STREQ(copy, "catalogue value");
    // The caller owns the copy and releases it with free, so it has to come from the malloc
    // family.
    free(copy);
    EXPECT_EQ(duplicateString(nullptr), nullptr);
}

TEST(DecimalNumber, ReadsDigitsOnlyUpToTheLargestLongLong)
{
    struct {
        const char* text;
        // Since signs are refused, -1 cannot be a number that was read and is free to mean "not a
        // number". The largest accepted value is 2^63 - 1; one more already gives -1 instead of
        // wrapping.
        long long expected;
    } const cases[] = {
        {"0", 0},
        {"007", 7},
        {"1048576", 1048576},
        {"9223372036854775807", 0x7FFFFFFFFFFFFFFFLL},
        {"9223372036854775808", -1},
        {"99999999999999999999", -1},
        {"", -1},
        {"-1", -1},
        {"+1", -1},
        {" 1", -1},
        {"1 ", -1},
        {"12a", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalNumber(c.text), c.expected) << (c.text ? c.text : "(null)");
}
