// Directory walks for the snapshots.
#include "support/tree_snapshot.h"

#include <windows.h>

#include <cstring>

namespace {

// Prefixes match as plain text, not by whole path parts: "C:\temp" also leaves out
// "C:\temporary\", while "C:\temp\" covers that directory alone. An empty prefix is passed over,
// because comparing zero characters would match every path.
bool isSkipped(const std::string& path, const std::vector<std::string>& skipped)
{
    for (const std::string& prefix : skipped)
        if (!prefix.empty() && _strnicmp(path.c_str(), prefix.c_str(), prefix.size()) == 0)
            return true;
    return false;
}

// `dir` has to end in a backslash, since names are appended to it directly. A directory that
// cannot be listed adds nothing and the walk goes on, so a snapshot does not tell it from an empty
// one.
void walk(const std::string& dir, const std::vector<std::string>& skipped, std::set<std::string>& found)
{
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!strcmp(data.cFileName, ".") || !strcmp(data.cFileName, ".."))
            continue;
        bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string path = dir + data.cFileName + (directory ? "\\" : "");
        if (isSkipped(path, skipped))
            continue;
        found.insert(path);
        // A link is listed but not followed: it may lead anywhere, itself included.
        if (directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            walk(path, skipped, found);
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

}  // namespace

std::set<std::string> snapshotTree(const std::string& root, const std::vector<std::string>& skipped)
{
    std::set<std::string> found;
    walk(root, skipped, found);
    return found;
}

// Created paths come first, then deleted ones, each group in the sets' sorted order. A file
// replaced by a directory of the same name shows as both "+x\" and "-x".
std::vector<std::string> treeChanges(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::vector<std::string> changes;
    for (const std::string& path : after)
        if (!before.count(path))
            changes.push_back("+" + path);
    for (const std::string& path : before)
        if (!after.count(path))
            changes.push_back("-" + path);
    return changes;
}
