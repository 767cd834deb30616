// Scratch space and build paths for tests.
#pragma once

#include <string>

// A new empty directory of this test process ending in a backslash, below the
// Windows temporary directory; removed by removeScratch or left for inspection.
std::string makeScratchDir(const std::string& label);
void removeScratch(const std::string& dir);

// A file of the build tree (e2e/Pellido_x64.exe, tests/ui/probe.exe, ...) as a Windows path.
std::string buildPath(const std::string& relative);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Makes `link` a symbolic link to the directory `target` (both Windows paths
// without spaces) in the machine's own file system, where Wine keeps its
// files: Wine cannot make links itself. Under Wine it reads as a directory
// with FILE_ATTRIBUTE_REPARSE_POINT. False when the link did not appear.
// (Links to files are no use under Wine: they read as the file itself, and
// deleting one deletes the file it points to.)
bool makeLink(const std::string& target, const std::string& link);

// Makes the new directory `dir` (a Windows path without spaces, ending in a
// backslash) a full disk: a small file system of its own (tests run as root)
// whose space a filler file takes, so a file opens there but no write fits.
// False when it could not be made. removeFullDisk takes it away again.
bool makeFullDisk(const std::string& dir);
bool removeFullDisk(const std::string& dir);

// Removes a link made by makeLink, which Wine cannot remove; false when it stays.
bool removeLink(const std::string& link);
