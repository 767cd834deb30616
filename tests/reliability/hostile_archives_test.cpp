// Hostile archives served as a tool's new version: whatever an entry's name,
// attributes, sizes or records claim, no file appears outside the tool's
// directory, the extraction fails and the stamp is never written.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reliability_scenario.h"
#include "support/scratch.h"
#include "support/tree_snapshot.h"

namespace {

struct HostileArchive {
    const char* label;
    // Captureless lambdas convert to this pointer, so the table holds no entries and the large
    // bodies are built only when their case runs.
    std::vector<ZipEntry> (*entries)();
    std::vector<const char*> escapes;  // paths an escaping entry would have made
};

void PrintTo(const HostileArchive& row, std::ostream* out) { *out << row.label; }

ZipEntry named(const std::string& name, const std::string& data = "escaped")
{
    return ZipEntry(name, data);
}

ZipEntry withAttributes(ZipEntry entry, uint32_t attributes)
{
    entry.externalAttributes = attributes;
    return entry;
}

const HostileArchive hostileArchives[] = {
    {"TraversalWithSlashes",
     [] { return std::vector<ZipEntry>{named("good.txt", "fine"), named("../../escaped-slash.txt"),
                                       named("sub/../../../escaped-sub.txt")}; },
     {"C:\\escaped-slash.txt", "C:\\escaped-sub.txt", "C:\\Zorvatek\\escaped-sub.txt"}},
    {"TraversalWithBackslashes",
     [] { return std::vector<ZipEntry>{named("good.txt", "fine"), named("..\\..\\escaped-back.txt"),
                                       named("sub\\..\\..\\escaped-back2.txt"), named("sub\\...\\x.txt")}; },
     {"C:\\escaped-back.txt", "C:\\Zorvatek\\escaped-back2.txt"}},
    {"DriveForms",
     [] { return std::vector<ZipEntry>{named("C:/escaped-drive.txt"), named("C:escaped-relative.txt"),
                                       named("Z:\\tmp\\pellido-escaped-z.txt")}; },
     {"C:\\escaped-drive.txt", "C:\\escaped-relative.txt", "Z:\\tmp\\pellido-escaped-z.txt"}},
    {"UncAndDeviceForms",
     [] { return std::vector<ZipEntry>{named("\\\\127.0.0.1\\C$\\escaped-unc.txt"), named("//server/share/x.txt"),
                                       named("\\\\.\\C:\\escaped-device.txt"), named("\\\\?\\C:\\escaped-long.txt"),
                                       named("/escaped-root.txt")}; },
     {"C:\\escaped-unc.txt", "C:\\escaped-device.txt", "C:\\escaped-long.txt", "C:\\escaped-root.txt"}},
    {"DeviceNames",
     [] { return std::vector<ZipEntry>{named("aux.txt"), named("sub/CON"), named("nul.zip"), named("COM1"),
                                       named("lpt1.txt.")}; },
     {}},
    {"SymbolicLinks",
     [] {
         // Order matters: the link, whose data is its target, precedes the entry that passes
         // through its name. Were the link made, link/escaped-link.txt would be written through
         // ../../ into C:\.
         return std::vector<ZipEntry>{withAttributes(named("link", "../../"), unixSymlink),
                                      named("link/escaped-link.txt"),
                                      withAttributes(named("abs", "C:\\"), unixSymlink),
                                      named("abs/escaped-abs.txt")};
     },
     {"C:\\escaped-link.txt", "C:\\escaped-abs.txt"}},
    {"Duplicates",
     [] { return std::vector<ZipEntry>{named("same.txt", "first"), named("same.txt", "second"),
                                       named("SAME.TXT", "third"), named("dir/x", "a"), named("dir\\x", "b")}; },
     {}},
    {"OverlappingEntriesBomb",
     [] {
         // Nine more entries refer to entry 0 and its 20 MiB, so extracting all ten in full would
         // write 200 MiB.
         std::vector<ZipEntry> entries{named("bomb0.bin", std::string(20 * 1024 * 1024, 'b'))};
         for (int i = 1; i < 10; ++i) {
             ZipEntry copy("bomb" + std::to_string(i) + ".bin");
             copy.sharesLocalOf = 0;
             entries.push_back(copy);
         }
         return entries;
     },
     {}},
    {"DeflateBombThatLiesAboutItsSize",
     [] {
         ZipEntry bomb("bomb.bin", std::string(64 * 1024 * 1024, '\0'));
         // The real data is 64 MiB, 65536 times the size claimed here.
         bomb.declaredUncompressed = 1024;
         return std::vector<ZipEntry>{bomb};
     },
     {}},
    {"ShortData",
     [] {
         ZipEntry shortData("short.bin", sampleBytes(4096, 3, 0));
         shortData.declaredSurplus = 100000;
         return std::vector<ZipEntry>{shortData};
     },
     {}},
    {"BadChecksum",
     [] {
         ZipEntry bad("bad.bin", sampleBytes(4096, 4, 1));
         bad.crcXor = 0x10;
         return std::vector<ZipEntry>{bad};
     },
     {}},
    {"NameOf70000Bytes", [] { return std::vector<ZipEntry>{named(std::string(70000, 'n'))}; }, {}},
    {"NameOf65535Bytes", [] { return std::vector<ZipEntry>{named(std::string(65535, 'n'))}; }, {}},
};

class HostileArchives : public ReliabilityScenario, public ::testing::WithParamInterface<HostileArchive> {};

}  // namespace

TEST_P(HostileArchives, NothingLandsOutsideTheToolDirectoryAndTheStampIsNeverWritten)
{
    const HostileArchive& hostile = GetParam();
    // A first run settles what any first start leaves in the profile.
    writeCatalogue({});
    RunResult settling = run("-update -silent");
    ASSERT_EQ(settling.exitCode, 0);
    Tool evil = versionedTool("Evil", 1);
    writeCatalogue({evil});
    // This text equals neither stamp, so the tool counts as changed, and finding it again
    // afterwards shows that nothing overwrote it.
    markInstalled("Evil", "before");
    WebObject served;
    served.body = buildZip(hostile.entries());
    served.lastModified = stampTwo;
    serveObject(site(), evil.source(), served);

    std::vector<std::string> skipped = platformPlaces();
    // Entries with harmless names, such as good.txt, may be written here, so changes in this
    // directory are not compared.
    skipped.push_back(toolDir("Evil"));
    skipped.push_back(zorvatekStartMenu());
    std::set<std::string> before = snapshotTree("C:\\", skipped);
    RunResult result = run("-update");
    std::set<std::string> after = snapshotTree("C:\\", skipped);

    EXPECT_EQ(result.exitCode, 2);  // Evil failed
    EXPECT_EQ(listed(treeChanges(before, after)), "");
    // The snapshots cover only C:\, so the path on Z: is caught by this loop alone; rows with an
    // empty list rely on the snapshots.
    for (const char* path : hostile.escapes)
        EXPECT_FALSE(exists(path)) << path;
    EXPECT_EQ(pellidoSetting("installed__Evil"), "before");
    EXPECT_FALSE(result.boxes.empty());
    EXPECT_EQ(lineOf(result.log, "Evil"), "Updating (21 Oct 2015 07:28) * Failed!\r\n");
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    RecordProperty("boxes", listed(result.boxes));
}

// CaseLabel turns each label into a test name, so labels must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Archives, HostileArchives, ::testing::ValuesIn(hostileArchives), CaseLabel());
