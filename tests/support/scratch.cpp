// Scratch directories and build paths.
#include "support/scratch.h"

#include <windows.h>

#include <cstdio>

#include "util/files.h"

std::string makeScratchDir(const std::string& label)
{
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + "pellido-" + label + "-" +
                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "\\";
    ensureDirectoryChain(dir.c_str());
    return dir;
}

void removeScratch(const std::string& dir)
{
    if (isDirectory(dir.c_str()))
        removeTree(dir.c_str());
}

std::string buildPath(const std::string& relative)
{
    // The build tree is a Linux directory; Wine shows the Linux root as Z:.
    std::string path = std::string("Z:") + PELLIDO_BINARY_DIR + "/" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

void writeFile(const std::string& path, const std::string& content)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

std::string readFile(const std::string& path)
{
    std::string content;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return content;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    fclose(file);
    return content;
}

namespace {

// The Linux path Wine keeps for a Windows path; empty outside Wine.
std::string unixPath(const std::string& path)
{
    using Convert = char* (*)(const wchar_t*);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (!convert || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH))
        return std::string();
    char* converted = convert(wide);
    std::string result = converted ? converted : "";
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// Runs a Linux program by its path; Wine cannot wait for it, so the caller
// waits for its effect.
bool startLinuxProgram(std::string command)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool pathPresent(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool waitForPath(const std::string& path, bool present)
{
    for (int tries = 0; tries < 250; ++tries, Sleep(20))
        if (pathPresent(path) == present)
            return true;
    return false;
}

}  // namespace

bool makeLink(const std::string& target, const std::string& link)
{
    std::string from = unixPath(target), to = unixPath(link);
    return !from.empty() && !to.empty() && startLinuxProgram("Z:\\bin\\ln -s " + from + " " + to) &&
           waitForPath(link, true);
}

bool makeFullDisk(const std::string& dir)
{
    std::string script = dir.substr(0, dir.size() - 1) + ".sh";
    std::string mountPoint = unixPath(dir);
    if (!CreateDirectoryA(dir.c_str(), nullptr) || mountPoint.empty())
        return false;
    // The marker comes last, once the filler has taken every byte.
    writeFile(script, "mount -t tmpfs -o size=4k tmpfs " + mountPoint + " || exit 1\n" +
                          "head -c 65536 /dev/zero >" + mountPoint + "/filler 2>/dev/null\n" +
                          "touch " + mountPoint + "/full\n");
    return startLinuxProgram("Z:\\bin\\sh " + unixPath(script)) && waitForPath(dir + "full", true);
}

bool removeFullDisk(const std::string& dir)
{
    std::string mountPoint = unixPath(dir);
    return !mountPoint.empty() && startLinuxProgram("Z:\\bin\\umount " + mountPoint) &&
           waitForPath(dir + "full", false);
}

bool removeLink(const std::string& link)
{
    std::string path = unixPath(link);
    return !path.empty() && startLinuxProgram("Z:\\bin\\rm -f " + path) && waitForPath(link, false);
}
