// The offered version text and the checks on a downloaded release.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "program/identity.h"
#include "support/scratch.h"
#include "update/release_check.h"
#include "update/version_resource.h"
#include "update/version_text.h"

TEST(OfferedVersion, TrailingLineEndsAndBlanksAreNoPartOfIt)
{
    struct Case {
        const char* offered;
        const char* trimmed;
    } cases[] = {
        {"1.3.3", "1.3.3"},       {"1.3.3\r\n", "1.3.3"}, {"1.3.3\n", "1.3.3"},
        {"1.3.3 \r\n\r\n ", "1.3.3"}, {" 1.3.3", " 1.3.3"}, {"1.3 .3", "1.3 .3"},
        {"\r\n", ""},            {"", ""},
    };
    for (const Case& c : cases) {
        char text[64];
        strcpy(text, c.offered);
        trimVersionText(text);
        EXPECT_STREQ(text, c.trimmed) << c.offered;
    }
}

// The offer is compared as the release check compares file versions, so an
// installed release is never offered again, however many parts it has.
TEST(OfferedVersion, IsNewerAsTheFileVersionIsHigher)
{
    struct Case {
        const char* stored;
        const char* offered;
        int newer;
    } cases[] = {
        {"1.3.2", "1.3.3", 1},
        {"1.3.2", "1.3.2", 0},
        {"1.3.2", "1.3.10", 1},     // numbers, not text
        {"1.3.10", "1.3.9", 0},
        {"1.3.2", "1.3.1", 0},
        {"1.3.2", "1.3.2.1", 1},
        {"1.3.2.1", "1.3.2.1", 0},  // a four-part release, once installed
        {"1.3.2", "1.3.2.0", 0},    // the same version
        {"1.3.2.0", "1.3.2", 0},
        {"1.3.2.1", "1.3.3", 1},
        {"1.3.2", "1.3", 0},
        {"1.3.2", "2", 1},
        {"", "1", 1},               // nothing stored is the lowest
        {"1.3.2", "", 0},           // what is no version is never newer
        {"1.3.2", "<html>", 0},
        {"1.3.2", "1.3.3.0.1", 0},
        {"1.3.2", "1.3.65536", 0},
        {"1.3.2", "1..3", 0},
        {"1.3.2", "1.3.3.", 0},
        {"1.3.2", "1.3.\xB2", 0},
        {"1.3.2", " 1.3.3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offeredIsNewer(c.stored, c.offered), c.newer) << c.stored << " vs " << c.offered;
}

// The version the program records is the one the release check reads from its
// own resource, so the two never disagree about which release is installed.
TEST(OfferedVersion, TheRecordedTextIsTheOwnFileVersion)
{
    unsigned long long own = 0, recorded = 1;
    ASSERT_TRUE(ownFileVersion(&own));
    ASSERT_TRUE(parseVersionText(programVersion, &recorded)) << programVersion;
    EXPECT_EQ(recorded, own) << programVersion;
    char text[32];
    ASSERT_TRUE(versionText(own, text));
    EXPECT_EQ(std::string(text), programVersion);
}

// A file version written back as text (the installed program's, in the notice
// an older copy shows): three numbers, the fourth only when it is not 0.
TEST(OfferedVersion, AFileVersionIsWrittenAsTheProgramWritesItsOwn)
{
    struct Case {
        const char* parsed;
        const char* written;
    } cases[] = {
        {"1.3.2", "1.3.2"},
        {"1.3.2.0", "1.3.2"},
        {"1.3.2.1", "1.3.2.1"},
        {"2", "2.0.0"},
        {"65535.65535.65535.65535", "65535.65535.65535.65535"},
    };
    for (const Case& c : cases) {
        unsigned long long version = 0;
        ASSERT_TRUE(parseVersionText(c.parsed, &version)) << c.parsed;
        char text[32];
        ASSERT_TRUE(versionText(version, text)) << c.parsed;
        EXPECT_EQ(std::string(text), c.written) << c.parsed;
    }
    char small[5];
    EXPECT_FALSE(versionText(0x0001000300020000ULL, small)) << "1.3.2 and its terminator need 6 bytes";
}

TEST(ReleaseCheck, FileVersionComesFromTheVersionResource)
{
    unsigned long long own = 0, e2e = 0, none = 1;
    ASSERT_TRUE(ownFileVersion(&own));
    ASSERT_TRUE(fileVersion(buildPath("e2e/Pellido_x64.exe").c_str(), &e2e));
    EXPECT_EQ(e2e, own) << "the same build";
    EXPECT_EQ(own >> 48, 1u) << "major version first";
    EXPECT_FALSE(fileVersion(buildPath("signed/payload.bin").c_str(), &none)) << "no executable";
    EXPECT_FALSE(fileVersion(buildPath("signed/no-such-file").c_str(), &none));
}

namespace {

int acceptSigned(const std::string& file, const std::string& signatureFile)
{
    const std::string signature = readFile(signatureFile);
    return acceptRelease(file.c_str(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), updateKey);
}

}  // namespace

TEST(ReleaseCheck, TakesASignedExecutableWithAHigherFileVersion)
{
    struct Case {
        const char* label;
        int accepted;
    } cases[] = {
        {"newer", 1},    // higher in the fourth number
        {"numeric", 1},  // higher by number, whatever text order says
        {"older", 0},    // a replayed older release (lower third, higher fourth number)
        // Higher and signed with the key, but signed for another purpose.
        {"helper", 0},   // another original file name
        {"tools", 0},    // another product
        {"unnamed", 0},  // no original file name at all
        {"staging", 0},  // this program, built for another home server
    };
    for (const Case& c : cases) {
        std::string file = buildPath(std::string("signed/release_") + c.label + ".exe");
        EXPECT_EQ(acceptSigned(file, buildPath(std::string("signed/release_") + c.label + ".sig")), c.accepted)
            << c.label;
    }
    // A newer executable under another file's signature is not the signed one.
    EXPECT_EQ(acceptSigned(buildPath("signed/release_newer.exe"), buildPath("signed/release_numeric.sig")), 0);
}

TEST(ReleaseCheck, RefusesWhatIsNotSignedNewerExecutable)
{
    const std::string payloadSignature = readFile(buildPath("signed/payload.release.sig"));
    const std::string exeSignature = readFile(buildPath("signed/e2e.release.sig"));
    struct Case {
        const char* what;
        std::string file;
        std::string signature;
    } cases[] = {
        // Signed and an executable, but not newer than the running program.
        {"the same version, signed", buildPath("e2e/Pellido_x64.exe"), exeSignature},
        // Signed, but no executable with a version at all.
        {"signed data", buildPath("signed/payload.bin"), payloadSignature},
        {"another file's signature", buildPath("e2e/Pellido_x64.exe"), payloadSignature},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptRelease(c.file.c_str(), reinterpret_cast<const unsigned char*>(c.signature.data()),
                                c.signature.size(), updateKey),
                  0)
            << c.what;
}

// The release is held from its check to its rename: meanwhile no one can
// write it, rename it away, delete it or put another file under its name, and
// the rename moves the file that was checked.
TEST(ReleaseCheck, AHeldReleaseCannotBeSwappedBetweenCheckAndRename)
{
    const std::string dir = makeScratchDir("held");
    const std::string newPath = dir + "Pellido_x64.exe_tmp";
    const std::string target = dir + "Pellido_x64.exe";
    const std::string released = readFile(buildPath("signed/release_newer.exe"));
    const std::string signature = readFile(buildPath("signed/release_newer.sig"));
    writeFile(newPath, released);
    writeFile(target, "installed");
    writeFile(dir + "swap", "another program");

    HANDLE release = openRelease(newPath.c_str());
    ASSERT_NE(release, INVALID_HANDLE_VALUE);
    EXPECT_EQ(acceptHeldRelease(release, reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size(), updateKey),
              1);

    HANDLE writer = CreateFileA(newPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(MoveFileExA(newPath.c_str(), (dir + "moved").c_str(), 0));
    EXPECT_FALSE(DeleteFileA(newPath.c_str()));
    EXPECT_FALSE(MoveFileExA((dir + "swap").c_str(), newPath.c_str(), MOVEFILE_REPLACE_EXISTING));

    EXPECT_EQ(renameHeldRelease(release, target.c_str(), 1), 1);
    CloseHandle(release);
    EXPECT_EQ(readFile(target), released);
    EXPECT_EQ(GetFileAttributesA(newPath.c_str()), INVALID_FILE_ATTRIBUTES);
    removeScratch(dir);
}
