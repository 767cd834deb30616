// The settings store against the real registry. Most cases use a key of their
// own; the default-key cases hold the pellido_settings lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "shell/settings.h"

namespace {

// A key path below HKCU private to this test process.
std::string scratchKey(const char* label)
{
    return "Software\\PellidoTests\\" + std::string(label) + std::to_string(GetCurrentProcessId());
}

DWORD storedType(const char* key, const char* value, DWORD& size)
{
    DWORD type = 0;
    size = 0;
    RegGetValueA(HKEY_CURRENT_USER, key, value, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size);
    return type;
}

}  // namespace

TEST(Settings, ValuesByNameWithTheirKeyPath)
{
    std::string key = scratchKey("values");
    std::string name = key + "\\deep\\er\\Version";
    EXPECT_EQ(readSetting(name.c_str()), nullptr);
    EXPECT_EQ(writeSetting(name.c_str(), "1.3.2"), 1);  // creates the missing keys
    ASSERT_NE(readSetting(name.c_str()), nullptr);
    EXPECT_STREQ(readSetting(name.c_str()), "1.3.2");
    DWORD size = 0;
    EXPECT_EQ(storedType((key + "\\deep\\er").c_str(), "Version", size), static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 6u);  // the terminator is stored with the text

    // A name ending in a backslash addresses the key's unnamed default value.
    std::string unnamed = key + "\\deep\\";
    EXPECT_EQ(writeSetting(unnamed.c_str(), "default"), 1);
    char data[32] = "";
    DWORD dataSize = sizeof data;
    RegGetValueA(HKEY_CURRENT_USER, (key + "\\deep").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &dataSize);
    EXPECT_STREQ(data, "default");

    EXPECT_EQ(deleteSetting(name.c_str()), 1);
    EXPECT_EQ(deleteSetting(name.c_str()), 0);  // already gone
    EXPECT_EQ(readSetting(name.c_str()), nullptr);
    EXPECT_EQ(deleteSettingsTree(key.c_str()), 0);
}

TEST(Settings, ReadsUpTo511CharactersAndClearsItsBufferOnFailure)
{
    std::string key = scratchKey("limits");
    std::string fits = key + "\\fits";
    std::string tooLong = key + "\\tooLong";
    writeSetting(fits.c_str(), std::string(511, 'f').c_str());
    writeSetting(tooLong.c_str(), std::string(512, 'l').c_str());

    const char* kept = readSetting(fits.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept), std::string(511, 'f'));
    EXPECT_EQ(readSetting(tooLong.c_str()), nullptr);
    EXPECT_STREQ(kept, "");  // the failed read emptied the shared buffer

    // A value without a terminator that fills the buffer cannot be read whole.
    HKEY raw = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr);
    std::string unterminated(512, 'u');
    RegSetValueExA(raw, "unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated.data()), 512);
    std::string shortOne = "abc";
    RegSetValueExA(raw, "short", 0, REG_SZ, reinterpret_cast<const BYTE*>(shortOne.data()), 3);
    RegCloseKey(raw);
    EXPECT_EQ(readSetting((key + "\\unterminated").c_str()), nullptr);
    ASSERT_NE(readSetting((key + "\\short").c_str()), nullptr);
    EXPECT_STREQ(readSetting((key + "\\short").c_str()), "abc");

    // Names of 512 characters or more are refused, never cut to another value.
    std::string longName = key + "\\" + std::string(600, 'n');
    EXPECT_EQ(writeSetting(longName.c_str(), "x"), 0);
    EXPECT_EQ(readSetting(longName.c_str()), nullptr);
    EXPECT_EQ(deleteSettingsTree(key.c_str()), 0);
}

TEST(Settings, DeleteSettingsTreeResults)
{
    std::string key = scratchKey("tree");
    for (const char* leaf : {"\\a\\b\\c\\v", "\\a\\b2\\v", "\\a\\v", "\\z\\v", "\\v"})
        ASSERT_EQ(writeSetting((key + leaf).c_str(), "x"), 1);

    EXPECT_EQ(deleteSettingsTree(""), ERROR_BADKEY);
    EXPECT_EQ(deleteSettingsTree((key + "\\missing").c_str()), ERROR_FILE_NOT_FOUND);
    // Tools name their keys as they like: a subkey named outside the code
    // page lists as "?" in ANSI, and the siblings after it must go as well.
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (key + "\\a").c_str(), 0, KEY_CREATE_SUB_KEY, &parent),
              ERROR_SUCCESS);
    HKEY cyrillic = nullptr;
    ASSERT_EQ(RegCreateKeyExW(parent, L"\x0436\x0443\x0440\x043D\x0430\x043B\\\x0441\x043F\x0438\x0441\x043E\x043A",
                              0, nullptr, 0, KEY_SET_VALUE, nullptr, &cyrillic, nullptr), ERROR_SUCCESS);
    RegCloseKey(cyrillic);
    RegCloseKey(parent);
    ASSERT_EQ(writeSetting((key + "\\a\\\x80 after\\v").c_str(), "x"), 1);

    EXPECT_EQ(deleteSettingsTree(key.c_str()), ERROR_SUCCESS);
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
}

TEST(SettingsDefaultKey, BareNamesAndMarkersLiveInTheProgramKey)
{
    EXPECT_EQ(writeSetting("InstallDir", "C:\\Zorvatek\\"), 1);
    char data[64] = "";
    DWORD size = sizeof data;
    RegGetValueA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido", "InstallDir", RRF_RT_REG_SZ, nullptr, data, &size);
    EXPECT_STREQ(data, "C:\\Zorvatek\\");

    const char* installed = installedMarkerName("Tool One");
    const char* removed = removedMarkerName("Tool One");
    EXPECT_STREQ(installed, "installed__Tool One");  // kept intact by the other builder
    EXPECT_STREQ(removed, "removed__Tool One");
    EXPECT_EQ(writeSetting(installed, "Tue, 01 Dec 2026 10:00:00 GMT"), 1);
    EXPECT_STREQ(readSetting(installedMarkerName("Tool One")), "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(installedMarkerName(std::string(600, 't').c_str()), nullptr);

    // A tool name with a backslash turns its marker into a path.
    EXPECT_EQ(writeSetting(installedMarkerName("Sub\\Tool"), "stamp"), 1);
    size = sizeof data;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "installed__Sub", "Tool", RRF_RT_REG_SZ, nullptr, data, &size),
              ERROR_SUCCESS);
    deleteSettingsTree("installed__Sub");

    HKEY sub = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido\\nested\\deeper", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    RegCloseKey(sub);
    EXPECT_EQ(deleteSettingsTree(), ERROR_SUCCESS);
    EXPECT_EQ(readSetting("InstallDir"), nullptr);
    EXPECT_EQ(deleteSettingsTree(), ERROR_FILE_NOT_FOUND);
}

TEST(Settings, ReadsTheMachineRootWhenAsked)
{
    const char* programFiles =
        readSetting("Software\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir", HKEY_LOCAL_MACHINE);
    ASSERT_NE(programFiles, nullptr);
    EXPECT_STREQ(programFiles, "C:\\Program Files");
}
