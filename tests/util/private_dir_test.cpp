// Directories of the program's own outside the profile: their access list as
// Wine keeps it, and which paths count as inside the profile.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "util/private_dir.h"

namespace {

std::vector<char> userSid()
{
    HANDLE token = nullptr;
    std::vector<char> buffer(256);
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
    CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const char* bytes = static_cast<const char*>(sid);
    return std::vector<char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<char> wellKnown(WELL_KNOWN_SID_TYPE type)
{
    std::vector<char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

}  // namespace

// The list a directory is created with: the user's, SYSTEM's and the
// Administrators', full control each, handed down to what is created below,
// and marked protected so nothing of the parent's joins it. Only Windows shows
// it on the directory itself (and that another account cannot write there,
// where the drive's root let it): Wine keeps no list of a file, it reports
// one made up from the Unix mode, so the list is read here as the program
// hands it to the system. The directory is created, and the program can
// still fill it.
TEST(PrivateDirectory, IsCreatedWithAProtectedListOfTheUserSystemAndAdministrators)
{
    std::vector<char> descriptor;
    ASSERT_TRUE(privateDirectoryDescriptor(descriptor));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor.data()));
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.data(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    ASSERT_NE(dacl, nullptr);

    const std::vector<std::vector<char>> expected = {userSid(), wellKnown(WinLocalSystemSid),
                                                     wellKnown(WinBuiltinAdministratorsSid)};
    ASSERT_EQ(dacl->AceCount, expected.size());
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
        EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS)) << i;
        EXPECT_TRUE(EqualSid(&ace->SidStart, const_cast<char*>(expected[i].data()))) << i;
    }

    const std::string scratch = makeScratchDir("private");
    const std::string dir = scratch + "Zorvatek";
    ASSERT_TRUE(createPrivateDirectory(dir.c_str()));
    EXPECT_FALSE(createPrivateDirectory(dir.c_str())) << "an existing directory is not taken over";
    EXPECT_TRUE(CreateDirectoryA((dir + "\\Tool").c_str(), nullptr));
    writeFile(dir + "\\Tool\\tool.exe", "tool");
    EXPECT_EQ(readFile(dir + "\\Tool\\tool.exe"), "tool");
    removeScratch(scratch);
}

TEST(PrivateDirectory, InsideTheProfileIsJudgedOnTheFullPath)
{
    char profile[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("USERPROFILE", profile, ARRAYSIZE(profile));
    ASSERT_GT(length, 0u);
    const std::string home = profile;
    struct Case {
        std::string path;
        int inside;
    } cases[] = {
        {home, 1},
        {home + "\\Zorvatek\\", 1},
        {home + "\\Zorvatek\\Tools", 1},
        {home + "Other\\Zorvatek", 0},  // a sibling whose name begins alike
        {home + "\\..\\Public\\Zorvatek", 0},
        {"C:\\Zorvatek\\", 0},
        {"D:\\Programs\\Zorvatek", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInsideProfile(c.path.c_str()), c.inside) << c.path;
}
