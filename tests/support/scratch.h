// Scratch space, build paths and small checks of files and keys for tests.
#pragma once

#include <map>
#include <string>

// A new empty directory of this test process ending in a backslash, below the
// Windows temporary directory; removed by removeScratch or left for inspection.
std::string makeScratchDir(const std::string& label);
void removeScratch(const std::string& dir);

// A file of the build tree (e2e/Pellido_x64.exe, tests/ui/probe.exe, ...) as a Windows path.
std::string buildPath(const std::string& relative);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Every file below `dir` (ending in a backslash) by its path relative to it,
// with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& dir);

// True when the key `path` under HKEY_CURRENT_USER exists.
bool keyExists(const char* path);

// True when the directory `dir` (ending in a backslash) is missing or empty.
bool emptyOrGone(const std::string& dir);
