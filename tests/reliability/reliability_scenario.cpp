// The fault tables' fixture.
#include "reliability_scenario.h"

#include <windows.h>

#include <algorithm>

#include "support/scratch.h"

// Builds tools whose contents follow from name and version, installs them through a real run, and
// reads back the registry, files and log. Because versionedTool gives the same files for the same
// arguments, expectToolFiles can rebuild what should be on disk instead of keeping a copy.
// installThree must come first in tests that start from installed tools.
const char stampOne[] = "Tue, 20 Oct 2015 06:00:00 GMT";
const char stampTwo[] = "Wed, 21 Oct 2015 07:28:00 GMT";

Tool versionedTool(const std::string& name, int version)
{
    Tool made;
    made.name = name;
    made.files = toolFiles(name, std::to_string(version));
    // The seed changes with the version: Bravo gives 7 + 5 = 12 for version 1 and 14 + 5 = 19 for
    // version 2, so an update must replace data.bin.
    ZipEntry data("data.bin", sampleBytes(150 * 1024, static_cast<unsigned>(version * 7 + name.size()), 0));
    made.files.push_back(data);
    made.stamp = version == 1 ? stampOne : stampTwo;
    return made;
}

std::map<std::string, std::string> pellidoSettings()
{
    std::map<std::string, std::string> values;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        BYTE data[4096];
        // RegEnumValueA overwrites both lengths, so they are reset on every turn; the byte held
        // back from data leaves room for the terminator added below.
        DWORD nameLength = sizeof name, dataLength = sizeof data - 1, type = 0;
        LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            // A value that cannot be read, for example one longer than 4095 bytes, leaves its
            // error code in the map, so comparing two maps can still show it.
            values["<unreadable value>"] = std::to_string(status);
            continue;
        }
        data[dataLength] = 0;
        // The text ends at the first null byte: "ab" stored with its terminator as 3 bytes comes
        // back as 2 characters.
        values[name] = std::string(reinterpret_cast<char*>(data), strnlen(reinterpret_cast<char*>(data), dataLength));
    }
    RegCloseKey(key);
    return values;
}

void ReliabilityScenario::installThree()
{
    tools = {versionedTool("Alpha", 1), versionedTool("Bravo", 1), versionedTool("Charlie", 1)};
    for (const Tool& tool : tools) {
        serveTool(tool);
        // Differs from stampOne, so the run below has to download each tool.
        markInstalled(tool.name, "not yet");
    }
    writeCatalogue(tools);
    RunResult first = run("-update -silent");
    // A failed ASSERT leaves only this function, so callers check HasFatalFailure before going on.
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_TRUE(first.boxes.empty()) << listed(first.boxes);
    for (const Tool& tool : tools) {
        ASSERT_EQ(pellidoSetting(("installed__" + tool.name).c_str()), stampOne);
        expectToolFiles(tool.name, 1);
    }
}

void ReliabilityScenario::expectToolFiles(const std::string& name, int version)
{
    expectToolFiles(versionedTool(name, version), version);
}

void ReliabilityScenario::expectToolFiles(const Tool& tool, int version)
{
    std::map<std::string, std::string> expected;
    for (const ZipEntry& entry : tool.files) {
        std::string path = entry.name;
        std::replace(path.begin(), path.end(), '/', '\\');
        // Names ending in a slash stand for directories, which are not compared as files.
        if (path.back() != '\\')
            expected[path] = entry.data;
    }
    std::map<std::string, std::string> found = filesBelow(toolDir(tool.name));
    // Compared name by name first: a mismatch names the file instead of printing megabytes.
    for (const auto& file : expected) {
        auto there = found.find(file.first);
        EXPECT_TRUE(there != found.end() && there->second == file.second)
            << tool.name << "\\" << file.first << " is not that of version " << version;
    }
    for (const auto& file : found)
        EXPECT_TRUE(expected.count(file.first)) << tool.name << "\\" << file.first << " is not in version " << version;
}

std::string ReliabilityScenario::lineOf(const std::string& log, const std::string& name)
{
    // Names are padded to 20 characters, so Evil gets 16 spaces; the size test keeps the unsigned
    // subtraction from wrapping for longer names.
    std::string start = name + std::string(name.size() < 20 ? 20 - name.size() : 0, ' ') + " : ";
    size_t at = log.find(start);
    if (at == std::string::npos)
        return "<none>";
    size_t end = log.find("\r\n", at);
    // Keeps the line's \r\n: with the prefix at 0 and 23 long, a 30-character text ends at 53, and
    // 53 + 2 - 23 takes 32.
    return log.substr(at + start.size(), end == std::string::npos ? std::string::npos : end + 2 - at - start.size());
}

std::vector<std::string> platformPlaces()
{
    std::string web = userProfile() + "\\AppData\\Local\\Microsoft\\Windows\\";
    return {"C:\\windows\\", web + "INetCookies\\", web + "INetCache\\", web + "History\\"};
}

// An empty list gives an empty string, which lets a test compare the result with "" and have a
// failure print every line.
std::string listed(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}
