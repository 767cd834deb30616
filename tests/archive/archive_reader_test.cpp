// The archive layer over generated archives: counts, attributes, times, names
// and the result codes of entries the reader cannot take.
#include <gtest/gtest.h>

#include <windows.h>

#include "archive/archive_reader.h"
#include "archive/extract_item.h"
#include "support/scratch.h"
#include "support/zip_kit.h"

namespace {

// Runs the archive reader over zip bytes that are built in memory and saved to a scratch
// directory. The tests open the saved file, address entries by index, and compare the item fields,
// result codes and files on disk with expected values. The handle is stateful: it stands on one
// entry at a time, so several tests read out of order or mix reads, failures and extractions on
// one handle. Handles are closed before their scratch directory is removed.
std::string writeArchive(const std::string& dir, const std::vector<ZipEntry>& entries)
{
    // The name is appended directly, so `dir` has to end in a separator. A second archive in the
    // same directory would take the same path.
    std::string path = dir + "a.zip";
    writeFile(path, buildZip(entries));
    return path;
}

ULONGLONG ticks(const FILETIME& time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. The result counts 100-nanosecond steps and compares as one number.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A UTC calendar time as the platform converts it, independent of the layer's arithmetic.
ULONGLONG utcTicks(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    // The zero after the month is the day of the week, which the conversion ignores; the last zero
    // is the milliseconds.
    SYSTEMTIME system = {year, month, 0, day, hour, minute, second, 0};
    FILETIME time;
    SystemTimeToFileTime(&system, &time);
    return ticks(time);
}

// Entry `index` written to the file `path` (ASCII in the tests).
int extractTo(ArchiveHandle* archive, int index, const std::string& path)
{
    // Characters are widened one by one, which is right for ASCII only. The temporary wide string
    // lives until the call returns, so the pointer stays valid throughout it.
    return extractArchiveItem(archive, index, std::wstring(path.begin(), path.end()).c_str());
}

}  // namespace

TEST(ArchiveReader, CountsEntriesAndRefusesIndexesOutside)
{
    std::string dir = makeScratchDir("reader");
    ArchiveHandle* archive = openArchive(writeArchive(dir, {{"a", "1"}, {"b/", ""}, {"c", "3"}}).c_str());
    ASSERT_NE(archive, nullptr);
    ArchiveItem item;
    // Index -1 asks about the archive as a whole: `index` then carries the number of entries, 3
    // here with the directory "b/" counted, while name and attributes stay empty.
    ASSERT_EQ(readArchiveItem(archive, -1, &item), archiveOk);
    EXPECT_EQ(item.index, 3);
    EXPECT_STREQ(item.name, "");
    EXPECT_EQ(item.attributes, 0u);
    // The values next to the accepted range -1 to 2 are -2 and 3, so a bound that is off by one
    // shows here.
    for (int bad : {-2, 3, 1000})
        EXPECT_EQ(readArchiveItem(archive, bad, &item), archiveBadArgument) << bad;
    EXPECT_EQ(readArchiveItem(nullptr, 0, &item), archiveBadArgument);
    EXPECT_EQ(extractTo(archive, 3, dir + "x"), archiveBadArgument);
    // Reading accepts -1 but extraction does not, since there is no single entry to write.
    EXPECT_EQ(extractTo(archive, -1, dir + "x"), archiveBadArgument);
    // Backwards and forwards again: the reader rewinds when it has to.
    for (int index : {2, 0, 1, 2, 1}) {
        ASSERT_EQ(readArchiveItem(archive, index, &item), archiveOk);
        EXPECT_EQ(item.index, index);
        EXPECT_STREQ(item.name, index == 0 ? "a" : index == 1 ? "b/" : "c");
    }
    closeArchive(archive);
    removeScratch(dir);
}

TEST(ArchiveReader, MapsExternalAttributesAndSizes)
{
    // Each expected value contains 0x80, and the low DOS bits are added to it: 0x27 gives 0xA7.
    // Read-only comes from either half, so a writable Unix mode with DOS bit 0x01 still gives
    // 0x81.
    struct Case {
        uint32_t external;
        DWORD attributes;
    } cases[] = {
        {unixFile, 0x80},
        {unixReadOnlyFile, 0x81},
        {unixDirectory, 0x90},
        {0x00000000, 0x81},  // no Unix half: read-only
        {0x00000010, 0x91},
        {0x00000020, 0xA1},
        {0x00000001, 0x81},
        {0x00000002, 0x83},
        {0x00000004, 0x85},
        {0x00000027, 0xA7},
        {unixFile | 0x20, 0xA0},
        {unixFile | 0x01, 0x81},
        {unixFile | 0x06, 0x86},
        {unixSymlink, 0x80},  // a link is an ordinary file here
    };
    std::vector<ZipEntry> entries;
    for (const Case& c : cases) {
        ZipEntry entry;
        entry.name = "e" + std::to_string(entries.size());
        // Sizes run 1000, 1001 and so on, so an item filled from the wrong entry fails the size
        // check. The run of one letter deflates well, which the comparison of the two sizes below
        // relies on.
        entry.data = std::string(1000 + entries.size(), 'z');
        entry.externalAttributes = c.external;
        entries.push_back(entry);
    }
    std::string dir = makeScratchDir("reader");
    ArchiveHandle* archive = openArchive(writeArchive(dir, entries).c_str());
    ASSERT_NE(archive, nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        ArchiveItem item;
        ASSERT_EQ(readArchiveItem(archive, static_cast<int>(i), &item), archiveOk);
        EXPECT_EQ(item.attributes, cases[i].attributes) << std::hex << cases[i].external;
        EXPECT_EQ(item.uncompressedSize, DWORD(1000 + i));
        EXPECT_GT(item.compressedSize, 0u);
        EXPECT_LT(item.compressedSize, item.uncompressedSize);
    }
    closeArchive(archive);
    removeScratch(dir);
}

TEST(ArchiveReader, TakesDosTimesAsTheyStandAndExtendedTimesFromTheLocalField)
{
    // The access time is 600 seconds after the modification, hence 22:23:20 against 22:13:20. The
    // creation time is negative, one day before the Unix epoch, so the field has to be read as
    // signed.
    const int32_t modified = 1700000000, accessed = 1700000600, created = -86400;
    const ULONGLONG modifiedTicks = utcTicks(2023, 11, 14, 22, 13, 20);
    const ULONGLONG accessedTicks = utcTicks(2023, 11, 14, 22, 23, 20);
    const ULONGLONG createdTicks = utcTicks(1969, 12, 31, 0, 0, 0);
    // The DOS stamp is not shifted by any time zone.
    const ULONGLONG dosTicks = utcTicks(2024, 3, 5, 10, 20, 30);
    std::string lastTimeCut = utBlock(0x07, {modified});
    // Byte 2 is the low byte of the block length, after the two-byte ID. A length of 13 is one
    // flag byte plus three four-byte times. The one time present is still used, and the other two
    // fall back to the DOS stamp.
    lastTimeCut[2] = 13;  // announces three times, the field holds one
    // Flag bits 1, 2 and 4 announce write, access and creation time, stored in that order without
    // gaps. With 0x05 the second value is therefore the creation time, and access keeps the DOS
    // stamp. A foreign block in front has to be stepped over to reach the times.
    struct Case {
        std::string extra;
        ULONGLONG write, access, creation;
    } cases[] = {
        {"", dosTicks, dosTicks, dosTicks},
        {utBlock(0x01, {modified}), modifiedTicks, dosTicks, dosTicks},
        {utBlock(0x03, {modified, accessed}), modifiedTicks, accessedTicks, dosTicks},
        {utBlock(0x07, {modified, accessed, created}), modifiedTicks, accessedTicks, createdTicks},
        {utBlock(0x05, {modified, created}), modifiedTicks, dosTicks, createdTicks},
        {extraBlock(0x7075, 5000) + utBlock(0x07, {modified, accessed, created}), modifiedTicks,
         accessedTicks, createdTicks},
        {utBlock(0x01, {modified}) + utBlock(0x07, {accessed, accessed, accessed}), modifiedTicks,
         dosTicks, dosTicks},  // only the first block counts
        {lastTimeCut, modifiedTicks, dosTicks, dosTicks},
        {std::string("UT\0\0", 4), dosTicks, dosTicks, dosTicks},  // header without data
        // Flags announce a time the block does not hold; the next block's bytes are no time.
        {utBlock(0x01, {}) + extraBlock(0x7075, 8), dosTicks, dosTicks, dosTicks},
    };
    std::vector<ZipEntry> entries;
    for (const Case& c : cases) {
        ZipEntry entry;
        entry.name = "t" + std::to_string(entries.size());
        entry.data = "x";
        // Every entry carries the same DOS stamp, so any time the extra field does not supply has
        // a known fallback. DOS times count in steps of two seconds; the even 30 survives exactly.
        entry.dosTime = dosDateTime(2024, 3, 5, 10, 20, 30);
        entry.localExtra = c.extra;
        entries.push_back(entry);
    }
    std::string dir = makeScratchDir("reader");
    ArchiveHandle* archive = openArchive(writeArchive(dir, entries).c_str());
    ASSERT_NE(archive, nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        ArchiveItem item;
        ASSERT_EQ(readArchiveItem(archive, static_cast<int>(i), &item), archiveOk);
        EXPECT_EQ(ticks(item.writeTime), cases[i].write) << i;
        EXPECT_EQ(ticks(item.accessTime), cases[i].access) << i;
        EXPECT_EQ(ticks(item.creationTime), cases[i].creation) << i;
    }
    closeArchive(archive);
    removeScratch(dir);
}

TEST(ArchiveReader, TerminatesOverlongNamesAndRefusesBadLocalHeadersAndMethods)
{
    ZipEntry longName{std::string(300, 'n'), "data"};
    ZipEntry badHeader{"bad", "data"};
    badHeader.corruptLocalHeader = true;
    ZipEntry otherMethod{"bz2", "data"};
    otherMethod.method = 12;
    std::string dir = makeScratchDir("reader");
    // Opening succeeds although two entries are unusable; their faults surface only when the
    // entries themselves are read.
    ArchiveHandle* archive = openArchive(writeArchive(dir, {longName, badHeader, otherMethod}).c_str());
    ASSERT_NE(archive, nullptr);
    ArchiveItem item;
    ASSERT_EQ(readArchiveItem(archive, 0, &item), archiveOk);
    // Of 300 characters the first 259 remain, one less than MAX_PATH, which leaves room for the
    // terminator. Building the string stops at that terminator, so a missing one would show as a
    // longer name.
    EXPECT_EQ(std::string(item.name), std::string(259, 'n'));
    EXPECT_EQ(readArchiveItem(archive, 1, &item), archiveHeaderMismatch);
    EXPECT_EQ(readArchiveItem(archive, 2, &item), archiveHeaderMismatch);
    // Refused before any file is made.
    EXPECT_EQ(extractTo(archive, 1, dir + "bad"), archiveHeaderMismatch);
    EXPECT_EQ(GetFileAttributesA((dir + "bad").c_str()), INVALID_FILE_ATTRIBUTES);
    closeArchive(archive);
    removeScratch(dir);
}

TEST(ArchiveReader, OpensOnlyValidArchives)
{
    std::string dir = makeScratchDir("reader");
    std::string zip = buildZip({{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    // Cutting 5 bytes leaves the end record begun but incomplete, while cutting half the file
    // removes it altogether. Both have to be refused just like bytes that were never an archive.
    struct Case {
        const char* label;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"archive", zip, true},
        {"empty archive", buildZip({}), true},  // its end record stands at the first byte
        {"error page", "<html><body>404 Not Found</body></html>\n", false},
        {"empty file", "", false},
        {"truncated download", zip.substr(0, zip.size() / 2), false},
        {"end record cut", zip.substr(0, zip.size() - 5), false},
        {"ZIP64 end record", buildZip({{"a.txt", "a"}}, true), false},
    };
    for (const Case& c : cases) {
        std::string path = dir + "case.zip";
        writeFile(path, c.bytes);
        ArchiveHandle* archive = openArchive(path.c_str());
        EXPECT_EQ(archive != nullptr, c.opens) << c.label;
        if (archive)
            closeArchive(archive);
        // The next case reuses this path, so the file is removed once its handle is closed.
        DeleteFileA(path.c_str());
    }
    EXPECT_EQ(openArchive((dir + "missing.zip").c_str()), nullptr);
    removeScratch(dir);
}

TEST(ArchiveReader, KeepsClassicSizesWholeAndRefusesZip64AndDataOutsideTheFile)
{
    ZipEntry large{"large", "12345"};  // declares 3 GiB more than it holds: an int would go negative
    // The declared size becomes 5 + 0xC0000000 = 0xC0000005, which still fits in 32 unsigned bits
    // and so needs no ZIP64 form.
    large.declaredSurplus = 0xC0000000;
    ZipEntry both{"both", "data"};
    both.zip64 = zip64Local | zip64Central;
    // ZIP64 in the local header alone and in the central record alone are separate cases, because
    // a check of just one of the two would let the other through.
    ZipEntry local = both;
    local.zip64 = zip64Local;
    ZipEntry central = both;
    central.zip64 = zip64Central;
    ZipEntry beyond{"beyond", "data"};
    beyond.method = 0;
    // The entry is stored and holds 4 bytes, so a declared 100000 runs past the end of this small
    // archive.
    beyond.declaredCompressed = 100000;
    ZipEntry wrapping{"wrapping", "data"};
    wrapping.zip64 = zip64Local | zip64Central;
    // This is 16 below 2^64, so adding a data offset wraps: an offset of 100 would give an end of
    // 84, which looks as if it lay inside the file.
    wrapping.declaredCompressed = 0xFFFFFFFFFFFFFFF0ULL;
    std::string dir = makeScratchDir("reader");
    ArchiveHandle* archive = openArchive(writeArchive(dir, {large, both, local, central, beyond, wrapping}).c_str());
    ASSERT_NE(archive, nullptr);
    ArchiveItem item;
    ASSERT_EQ(readArchiveItem(archive, 0, &item), archiveOk);
    // Widening exposes a signed size: a negative int would become 0xFFFFFFFFC0000005 here and fail
    // the comparison.
    EXPECT_EQ(static_cast<unsigned long long>(item.uncompressedSize), 0xC0000005ULL);
    EXPECT_EQ(static_cast<unsigned long long>(item.compressedSize), 7ULL);  // "12345" deflated
    for (int index = 1; index < 6; ++index) {
        EXPECT_EQ(readArchiveItem(archive, index, &item), archiveHeaderMismatch) << index;
        EXPECT_EQ(extractTo(archive, index, dir + "out"), archiveHeaderMismatch) << index;
        // All refused entries share the target "out", so a file left by one index would also be
        // noticed at the following ones.
        EXPECT_EQ(GetFileAttributesA((dir + "out").c_str()), INVALID_FILE_ATTRIBUTES) << index;
    }
    closeArchive(archive);
    removeScratch(dir);
}

// Extraction by index has to deliver that entry's bytes whatever the handle did before, so an item
// kept from an earlier read may be used only while the reader still stands on its entry.
TEST(ArchiveReader, KeptItemServesOnlyTheEntryTheReaderStandsOn)
{
    // Entries of equal size, so bytes written under the wrong name would pass
    // the length check; the method-12 entry's checksum is that of its raw bytes.
    ZipEntry refused{"refused", "BZh9x"};
    refused.method = 12;
    std::string dir = makeScratchDir("reader");
    ArchiveHandle* archive = openArchive(writeArchive(dir, {{"a", "AAAAA"}, {"b", "BBBBB"}, refused}).c_str());
    ASSERT_NE(archive, nullptr);
    ArchiveItem item;
    // The overlap walk moves the reader away from the entry just read.
    ASSERT_EQ(readArchiveItem(archive, 1, &item), archiveOk);
    EXPECT_EQ(archiveEntriesOverlap(archive), 0);
    EXPECT_EQ(extractTo(archive, 1, dir + "after walk"), archiveOk);
    // The result code cannot tell "AAAAA" from "BBBBB" by length, so the content is compared as
    // well.
    EXPECT_EQ(readFile(dir + "after walk"), "BBBBB");
    // A failed read leaves the reader on the failed entry.
    ASSERT_EQ(readArchiveItem(archive, 1, &item), archiveOk);
    // Entry 1 was read successfully just before, so its item could be taken for current although
    // the reader has moved on to entry 2. Extracting entry 1 next has to go back to it.
    EXPECT_EQ(readArchiveItem(archive, 2, &item), archiveHeaderMismatch);
    EXPECT_EQ(extractTo(archive, 1, dir + "after failure"), archiveOk);
    EXPECT_EQ(readFile(dir + "after failure"), "BBBBB");
    closeArchive(archive);
    removeScratch(dir);
}
