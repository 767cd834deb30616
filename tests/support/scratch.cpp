// Scratch directories and build paths.
#include "support/scratch.h"

#include <windows.h>

#include <cstdio>

#include "util/files.h"

// Gives tests their own directories below the temporary one and simple ways to write, read and
// list what lies there. Names combine the label, the process id and a counter, such as
// "pellido-signing-1234-2\", so neither two calls in one process nor two processes running at once
// share one. Directory arguments that get joined with a name must end in a backslash, as
// makeScratchDir returns them.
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
    // Binary mode keeps line ends and NUL bytes exactly as given, which signatures and hashes over
    // the content depend on.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

std::string readFile(const std::string& path)
{
    // Shared for deletion too: a test that looks at a file while the program
    // runs (polling for a replaced executable, say) must never be the reason
    // the program's rename or deletion of that file fails.
    std::string content;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return content;
    char buffer[65536];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file. A file that cannot be opened gives
    // the same empty string as an empty one.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

namespace {

// `dir` stays fixed while `prefix` grows with each level, so the keys are relative: "a.txt", then
// "sub\b.txt". Directories get no entry of their own, so an empty one leaves no trace in the map.
void collectFiles(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        // Following "." or ".." would recurse without end. `continue` in a do-while goes on to the
        // FindNextFileA condition, so the search still advances.
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            collectFiles(dir, prefix + name + "\\", out);
        else
            out[prefix + name] = readFile(dir + prefix + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

std::map<std::string, std::string> filesBelow(const std::string& dir)
{
    std::map<std::string, std::string> files;
    collectFiles(dir, "", files);
    return files;
}

bool keyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool emptyOrGone(const std::string& dir)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool empty = true;
    do {
        std::string name = found.cFileName;
        // The loop ends at the first entry other than "." and "..", since one is enough to decide.
        empty = name == "." || name == "..";
    } while (empty && FindNextFileA(search, &found));
    FindClose(search);
    return empty;
}
