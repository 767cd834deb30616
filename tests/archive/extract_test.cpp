// Whole-archive extraction into an empty folder over the fixture kit: what
// lands on disk and under which names, what is refused, what the user is told.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>

#include "archive/extract.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "support/zip_kit.h"
#include "util/files.h"

namespace {

// Every file and directory below `dir` as relative paths (directories end in "\\").
void listTree(const std::string& dir, const std::string& prefix, std::set<std::string>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.insert(prefix + name + "\\");
            listTree(dir, prefix + name + "\\", out);
        } else {
            out.insert(prefix + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::set<std::string> tree(const std::string& dir)
{
    std::set<std::string> out;
    listTree(dir, "", out);
    return out;
}

// A scratch root holding the archive "a.zip" and the destination "dest\".
struct Site {
    std::string root;
    std::string archive;
    std::string dest;
};

Site makeSite(const std::string& bytes)
{
    Site site;
    site.root = makeScratchDir("extract");
    site.archive = site.root + "a.zip";
    site.dest = site.root + "dest\\";
    CreateDirectoryA(site.dest.c_str(), nullptr);
    writeFile(site.archive, bytes);
    return site;
}

// Extracts with every box answered; the boxes shown come back in `boxes`.
int extractAnswering(const Site& site, std::vector<std::string>& boxes, int answer = IDCANCEL)
{
    startAnsweringMessageBoxes(answer);
    int result = extractArchive(site.archive.c_str(), site.dest.c_str());
    boxes = stopAnsweringMessageBoxes();
    return result;
}

// The attributes an entry decides; the platform adds ARCHIVE to every new file.
DWORD visibleAttributes(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_DIRECTORY);
}

// Bytes in the files the test prefix puts behind COM1-9 and LPT1-9 (and so
// AUX and PRN); 0 when the prefix has none.
ULONGLONG portBytes()
{
    const char* prefix = getenv("WINEPREFIX");
    if (!prefix)
        return 0;
    std::string ports = std::string("Z:") + prefix + "\\ports\\";
    ULONGLONG total = 0;
    for (const char* pattern : {"com*", "lpt*"}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((ports + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            total += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return total;
}

ULONGLONG lastWriteTicks(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

TEST(ExtractArchive, WritesEntriesWithAttributesAndTimes)
{
    std::string program = sampleBytes(300000, 1, 0) + sampleBytes(200000, 2, 1);
    ZipEntry directory{"bin/", ""};
    directory.externalAttributes = unixDirectory;
    ZipEntry tool{"bin/tool.exe", program};
    tool.localExtra = utBlock(0x01, {1700000000});
    ZipEntry readme{"readme.txt", "Read me.\r\n"};
    readme.method = 0;
    readme.dosTime = dosDateTime(2024, 3, 5, 10, 20, 30);
    ZipEntry deep{"docs\\deep/note.txt", "no directory entries above me"};
    ZipEntry readOnly{"ro.txt", "r"};
    readOnly.externalAttributes = unixReadOnlyFile;
    ZipEntry hidden{"hidden.dat", "h"};
    hidden.externalAttributes = 0x22;  // DOS hidden + archive; no Unix half, so read-only too
    ZipEntry system{"sys.dat", "s"};
    system.externalAttributes = unixFile | 0x04;
    ZipEntry empty{"empty.txt", ""};
    ZipEntry emptyDir{"logs/", ""};
    emptyDir.externalAttributes = 0x10;
    ZipEntry bareDir{"lib/", ""};  // a directory by its name alone, as some writers leave it
    bareDir.externalAttributes = 0;
    ZipEntry bareDirBackslash{"res\\", ""};
    bareDirBackslash.externalAttributes = 0;
    ZipEntry inBareDir{"lib/tool.jar", "jar"};
    inBareDir.externalAttributes = 0;
    Site site = makeSite(buildZip({directory, tool, readme, deep, readOnly, hidden, system, empty, emptyDir,
                                   bareDir, bareDirBackslash, inBareDir}));

    std::vector<std::string> boxes;
    EXPECT_EQ(extractAnswering(site, boxes), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(tree(site.dest),
              (std::set<std::string>{"bin\\", "bin\\tool.exe", "readme.txt", "docs\\", "docs\\deep\\",
                                     "docs\\deep\\note.txt", "ro.txt", "hidden.dat", "sys.dat", "empty.txt",
                                     "logs\\", "lib\\", "lib\\tool.jar", "res\\"}));
    EXPECT_EQ(readFile(site.dest + "bin\\tool.exe"), program);
    EXPECT_EQ(readFile(site.dest + "readme.txt"), "Read me.\r\n");
    EXPECT_EQ(readFile(site.dest + "docs\\deep\\note.txt"), "no directory entries above me");
    EXPECT_EQ(visibleAttributes(site.dest + "bin\\tool.exe"), 0u);
    EXPECT_EQ(visibleAttributes(site.dest + "ro.txt"), DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(visibleAttributes(site.dest + "hidden.dat"),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(visibleAttributes(site.dest + "sys.dat"), DWORD(FILE_ATTRIBUTE_SYSTEM));
    // Wine keeps the last write time only (creation reads back equal, access is not kept);
    // the three item times are checked on the reader.
    EXPECT_EQ(lastWriteTicks(site.dest + "bin\\tool.exe"), (1700000000ULL + 11644473600ULL) * 10000000ULL);
    FILETIME dos;
    DosDateTimeToFileTime(0x5865, 0x528F, &dos);  // 2024-03-05 10:20:30, no zone shift
    EXPECT_EQ(lastWriteTicks(site.dest + "readme.txt"),
              (static_cast<ULONGLONG>(dos.dwHighDateTime) << 32) | dos.dwLowDateTime);
    removeScratch(site.root);
}

TEST(ExtractArchive, RefusesHostileAndBrokenArchivesWithoutWritingOutside)
{
    ZipEntry ok{"ok.txt", "fine"};
    auto withBad = [&](ZipEntry bad) { return buildZip({ok, bad}); };
    auto utf8Named = [](const char* name) {
        ZipEntry entry{name, "x"};
        entry.flags = utf8Name;
        return entry;
    };
    ZipEntry corrupt{"bad.bin", sampleBytes(100000, 3, 1)};
    corrupt.corruptData = true;
    ZipEntry crc{"bad.bin", "checksum does not match"};
    crc.crcXor = 1;
    ZipEntry storedCrc = crc;
    storedCrc.method = 0;
    ZipEntry shortEntry{"bad.bin", sampleBytes(50000, 4, 1)};
    shortEntry.declaredSurplus = 1000;
    ZipEntry badHeader{"bad.bin", "x"};
    badHeader.corruptLocalHeader = true;
    ZipEntry bzip{"bad.bin", "BZh9"};
    bzip.method = 12;
    ZipEntry longName{std::string(300, 'n'), "x"};
    ZipEntry kernel{"k0", sampleBytes(100000, 5, 1)};
    std::vector<ZipEntry> sharedBomb{ok, kernel};
    for (int i = 1; i < 20; ++i) {
        ZipEntry copy{"k" + std::to_string(i % 10), ""};
        copy.sharesLocalOf = 1;
        sharedBomb.push_back(copy);
    }
    ZipEntry quoting{"q0", ""};
    quoting.method = 0;
    quoting.quotesNext = true;
    ZipEntry quoted{"q1", sampleBytes(10000, 6, 1)};
    std::string zip = buildZip({ok, {"b.txt", std::string(5000, 'b')}});
    // ZIP64 in every form. The reader would take the 64-bit sizes from the
    // blocks: 4 GiB more than the data, with a wrong checksum the reader only
    // tests after all declared bytes, or honest sizes that still need ZIP64 to say.
    ZipEntry hugeDeclared{"big.bin", sampleBytes(1200, 7, 0)};
    hugeDeclared.zip64 = zip64Local | zip64Central;
    hugeDeclared.declaredSurplus = 1ULL << 32;
    hugeDeclared.crcXor = 1;
    ZipEntry zip64Both{"big.bin", "small but in ZIP64 form"};
    zip64Both.zip64 = zip64Local | zip64Central;
    ZipEntry zip64LocalOnly = zip64Both;
    zip64LocalOnly.zip64 = zip64Local;
    ZipEntry zip64CentralOnly = zip64Both;
    zip64CentralOnly.zip64 = zip64Central;
    // A stored size that runs far past the end of the file; the bytes after the
    // data let the reader's first piece arrive whole, so only the range tells.
    ZipEntry pad{"pad.bin", sampleBytes(20000, 8, 0)};
    pad.method = 0;
    ZipEntry beyondFile{"beyond.bin", std::string(100000, 'b')};
    beyondFile.declaredCompressed = 1 << 20;
    // Ten central records on one record whose ZIP64 stored size wraps the end
    // of its range below its start, so no overlap shows in that arithmetic.
    ZipEntry wrapKernel{"w0", std::string(1 << 20, 'w')};
    wrapKernel.zip64 = zip64Local | zip64Central;
    wrapKernel.declaredCompressed = 0xFFFFFFFFFFFFFFF0ULL;
    std::vector<ZipEntry> wrapBomb{ok, wrapKernel, pad};
    for (int i = 1; i < 10; ++i) {
        ZipEntry copy{"w" + std::to_string(i), ""};
        copy.sharesLocalOf = 1;
        wrapBomb.push_back(copy);
    }

    const std::string readFailure = "Pellido Error|Failed to read zip file: ";
    const std::string extractFailure = "Pellido Error|Failed to extract: ";
    struct Case {
        const char* label;
        std::string bytes;
        std::string message;  // the one box shown; "" for none
        const char* badName;  // appended to dest in the message
        std::set<std::string> written;
    } cases[] = {
        {"../x", withBad({"../x", "x"}), extractFailure, "../x", {"ok.txt"}},
        {"..\\x", withBad({"..\\x", "x"}), extractFailure, "..\\x", {"ok.txt"}},
        {"/x", withBad({"/x", "x"}), extractFailure, "/x", {"ok.txt"}},
        {"\\x", withBad({"\\x", "x"}), extractFailure, "\\x", {"ok.txt"}},
        {"C:/x", withBad({"C:/x", "x"}), extractFailure, "C:/x", {"ok.txt"}},
        {"C:x", withBad({"C:x", "x"}), extractFailure, "C:x", {"ok.txt"}},
        {"a/../../x", withBad({"a/../../x", "x"}), extractFailure, "a/../../x", {"ok.txt"}},
        {"a\\..\\x", withBad({"a\\..\\x", "x"}), extractFailure, "a\\..\\x", {"ok.txt"}},
        {"a/..", withBad({"a/..", "x"}), extractFailure, "a/..", {"ok.txt"}},
        {"UNC", withBad({"\\\\server\\share\\x", "x"}), extractFailure, "\\\\server\\share\\x", {"ok.txt"}},
        {"long UNC", withBad({"\\\\?\\C:\\x", "x"}), extractFailure, "\\\\?\\C:\\x", {"ok.txt"}},
        {"stream", withBad({"ok.txt:hidden", "x"}), extractFailure, "ok.txt:hidden", {"ok.txt"}},
        {"dots and blanks", withBad({"a/... /x", "x"}), extractFailure, "a/... /x", {"ok.txt"}},
        // Device names would send the bytes to a port (the test prefix points them at files).
        {"aux.txt", withBad({"aux.txt", "x"}), extractFailure, "aux.txt", {"ok.txt"}},
        {"sub/AUX", withBad({"sub/AUX", "x"}), extractFailure, "sub/AUX", {"ok.txt"}},
        {"sub/prn.txt", withBad({"sub/prn.txt", "x"}), extractFailure, "sub/prn.txt", {"ok.txt"}},
        {"Com1 .log", withBad({"Com1 .log", "x"}), extractFailure, "Com1 .log", {"ok.txt"}},
        {"LPT1.", withBad({"LPT1.", "x"}), extractFailure, "LPT1.", {"ok.txt"}},
        {"nul/x", withBad({"nul/x", "x"}), extractFailure, "nul/x", {"ok.txt"}},
        {"CON", withBad({"CON", "x"}), extractFailure, "CON", {"ok.txt"}},
        {"COM superscript one", withBad(utf8Named("COM\xC2\xB9.txt")), extractFailure, "COM\xB9.txt", {"ok.txt"}},
        {"LPT superscript two", withBad({"sub/LPT\xFD", "x"}), extractFailure, "sub/LPT\xB2", {"ok.txt"}},
        // Names no file can have are refused, never best-fit into another name.
        {"invalid UTF-8", withBad(utf8Named("a\xC3(.txt")), extractFailure, "a\xC3(.txt", {"ok.txt"}},
        {"UTF-8 surrogate", withBad(utf8Named("a\xED\xA0\x80.txt")), extractFailure, "a\xED\xA0\x80.txt", {"ok.txt"}},
        {"question mark", withBad({"a?.txt", "x"}), extractFailure, "a?.txt", {"ok.txt"}},
        {"star", withBad({"sub/*.txt", "x"}), extractFailure, "sub/*.txt", {"ok.txt"}},
        {"control", withBad({"a\x01.txt", "x"}), extractFailure, "a\x01.txt", {"ok.txt"}},
        {"pipe, quote, angles", withBad({"a|\"<>.txt", "x"}), extractFailure, "a|\"<>.txt", {"ok.txt"}},
        {"corrupt data", withBad(corrupt), extractFailure, "bad.bin", {"ok.txt"}},
        {"CRC mismatch", withBad(crc), extractFailure, "bad.bin", {"ok.txt"}},
        {"stored CRC mismatch", withBad(storedCrc), extractFailure, "bad.bin", {"ok.txt"}},
        {"short entry", withBad(shortEntry), extractFailure, "bad.bin", {"ok.txt"}},
        {"over-long name", withBad(longName), extractFailure, "", {"ok.txt"}},
        {"corrupt local header", withBad(badHeader), readFailure, nullptr, {"ok.txt"}},
        {"other method", withBad(bzip), readFailure, nullptr, {"ok.txt"}},
        {"shared-data bomb", buildZip(sharedBomb), readFailure, nullptr, {}},
        {"ZIP64 declaring 4 GiB more", withBad(hugeDeclared), readFailure, nullptr, {"ok.txt"}},
        {"ZIP64 headers", withBad(zip64Both), readFailure, nullptr, {"ok.txt"}},
        {"ZIP64 local header", withBad(zip64LocalOnly), readFailure, nullptr, {"ok.txt"}},
        {"ZIP64 central record", withBad(zip64CentralOnly), readFailure, nullptr, {"ok.txt"}},
        {"ZIP64 end record", buildZip({ok, {"b.txt", "b"}}, true), readFailure, nullptr, {}},
        {"ZIP64 wrapping bomb", buildZip(wrapBomb), readFailure, nullptr, {"ok.txt"}},
        {"data beyond the file", buildZip({ok, beyondFile, pad}), readFailure, nullptr, {"ok.txt"}},
        {"quoted overlap", buildZip({ok, quoting, quoted}), readFailure, nullptr, {}},
        {"truncated download", zip.substr(0, zip.size() - 30), readFailure, nullptr, {}},
        {"not a zip", "<html>Service Unavailable</html>", readFailure, nullptr, {}},
        {"empty file", "", readFailure, nullptr, {}},
        {"empty archive", buildZip({}), "", nullptr, {}},  // succeeds and writes nothing
    };
    ULONGLONG portBytesBefore = portBytes();
    for (const Case& c : cases) {
        Site site = makeSite(c.bytes);
        std::vector<std::string> boxes;
        int result = extractAnswering(site, boxes);
        EXPECT_EQ(result, c.message.empty() ? 1 : 0) << c.label;
        EXPECT_EQ(boxes.size(), c.message.empty() ? 0u : 1u) << c.label;
        if (!boxes.empty()) {
            std::string expected = c.message + (c.badName ? site.dest + c.badName : site.archive);
            if (c.badName && !*c.badName)
                expected = c.message;  // the cut target path: only its beginning is known
            EXPECT_EQ(boxes[0].substr(0, expected.size()), expected) << c.label;
        }
        // Nothing outside the destination, no failed entry left behind as a file.
        EXPECT_EQ(tree(site.dest), c.written) << c.label;
        std::set<std::string> everything{"a.zip", "dest\\"};
        for (const std::string& name : c.written)
            everything.insert("dest\\" + name);
        EXPECT_EQ(tree(site.root), everything) << c.label;
        EXPECT_FALSE(fileExists("C:\\x")) << c.label;
        removeScratch(site.root);
    }
    EXPECT_EQ(portBytes(), portBytesBefore) << "an entry reached a device";
}

TEST(ExtractArchive, DirectoryEntryThatCannotBeMadeFailsTheExtraction)
{
    ZipEntry directory{"bin/", ""};
    directory.externalAttributes = unixDirectory;
    Site site = makeSite(buildZip({directory, {"z.txt", "z"}}));
    writeFile(site.dest + "bin", "a file where the directory should go");
    std::vector<std::string> boxes;
    EXPECT_EQ(extractAnswering(site, boxes), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|Failed to extract: " + site.dest + "bin/"});
    EXPECT_EQ(tree(site.dest), std::set<std::string>{"bin"});
    removeScratch(site.root);
}

TEST(ExtractArchive, SymbolicLinkEntryBecomesAPlainFile)
{
    ZipEntry link{"link", "../../outside"};
    link.externalAttributes = unixSymlink;
    Site site = makeSite(buildZip({link, ZipEntry{"link/through.txt", "escaped"}}));
    std::vector<std::string> boxes;
    EXPECT_EQ(extractAnswering(site, boxes), 0);  // "link" is a file: nothing can go through it
    EXPECT_EQ(GetFileAttributesA((site.dest + "link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(readFile(site.dest + "link"), "../../outside");
    EXPECT_EQ(tree(site.root), (std::set<std::string>{"a.zip", "dest\\", "dest\\link"}));
    removeScratch(site.root);
}

// Two entries that land on one path: which one a scanner of the archive saw
// is anybody's guess, so the second fails the extraction and is not written.
TEST(ExtractArchive, EntriesThatLandOnOnePathFailAtTheSecond)
{
    struct {
        const char* first;
        const char* second;
    } const cases[] = {
        {"dup.txt", "dup.txt"},
        {"dup.txt", "DUP.TXT"},
        {"dir/dup.txt", "dir\\dup.txt"},
        {"dir/dup.txt", "dir//./dup.txt"},
        {"dup.txt", "dup.txt. "},
        {"dir/", "dir"},
    };
    // The short name the system gives "LongReadme.txt" names the same file.
    std::string probe = makeScratchDir("short name");
    writeFile(probe + "LongReadme.txt", "");
    char shortPath[MAX_PATH] = "";
    GetShortPathNameA((probe + "LongReadme.txt").c_str(), shortPath, MAX_PATH);
    std::string alias = std::string(shortPath).substr(std::string(shortPath).find_last_of('\\') + 1);
    removeScratch(probe);
    ASSERT_NE(alias, "LongReadme.txt") << "no short name to test with";
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& c : cases)
        pairs.emplace_back(c.first, c.second);
    pairs.emplace_back("LongReadme.txt", alias);
    for (const auto& c : pairs) {
        ZipEntry first{c.first, "first"};
        first.externalAttributes = unixReadOnlyFile;
        Site site = makeSite(buildZip({first, ZipEntry{c.second, "second"}, ZipEntry{"after.txt", "x"}}));
        std::vector<std::string> boxes;
        EXPECT_EQ(extractAnswering(site, boxes), 0) << c.second;
        EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|Failed to extract: " + site.dest + c.second})
            << c.second;
        EXPECT_FALSE(GetFileAttributesA((site.dest + "after.txt").c_str()) != INVALID_FILE_ATTRIBUTES) << c.second;
        if (c.first.back() != '/') {
            EXPECT_EQ(readFile(site.dest + c.first), "first") << c.second;
        }
        removeScratch(site.root);
    }
    // Names that only look alike stay apart.
    Site site = makeSite(buildZip({ZipEntry{"a.txt", "1"}, ZipEntry{"a.txt.bak", "2"}, ZipEntry{"dir/a.txt", "3"},
                                   ZipEntry{"dir/", ""}}));
    std::vector<std::string> boxes;
    EXPECT_EQ(extractAnswering(site, boxes), 1);
    EXPECT_TRUE(boxes.empty());
    removeScratch(site.root);
}

// Names as the archive means them: code page 437 unless the entry says UTF-8,
// each file created under that name, whatever the ANSI code page can hold.
TEST(ExtractArchive, NamesAreDecodedByTheirFlagAndWrittenUnderTheirRealNames)
{
    struct {
        const char* stored;
        bool utf8;
        const wchar_t* written;
    } const cases[] = {
        {"Espa\xA4ol.lng", false, L"Espa\u00F1ol.lng"},               // the system's own zip tool
        {"caf\xC3\xA9.txt", true, L"caf\u00E9.txt"},                   // not "cafÃ©"
        {"caf\xC3\xA9.ini", false, L"caf\u251C\u2310.ini"},            // the same bytes unflagged
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xED\x95\x9C.txt", true, L"\u65E5\u672C\\\uD55C.txt"},  // beyond the code page
        {"COM\xC2\xB9x.txt", true, L"COM\u00B9x.txt"},                 // no device
    };
    std::vector<ZipEntry> entries;
    for (const auto& c : cases) {
        ZipEntry entry{c.stored, c.stored};
        if (c.utf8)
            entry.flags = utf8Name;
        entries.push_back(entry);
    }
    Site site = makeSite(buildZip(entries));
    std::vector<std::string> boxes;
    EXPECT_EQ(extractAnswering(site, boxes), 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    std::wstring dest(site.dest.begin(), site.dest.end());
    for (const auto& c : cases) {
        HANDLE file = CreateFileW((dest + c.written).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << c.stored;
        char data[64] = "";
        DWORD got = 0;
        if (file != INVALID_HANDLE_VALUE) {
            ReadFile(file, data, sizeof data - 1, &got, nullptr);
            CloseHandle(file);
        }
        EXPECT_EQ(std::string(data, got), c.stored);
        // The scratch removal walks ANSI names: these go by their own.
        DeleteFileW((dest + c.written).c_str());
    }
    RemoveDirectoryW((dest + L"\u65E5\u672C").c_str());
    removeScratch(site.root);
}
