// What a scenario test (pellido_scenario_test in tests/CMakeLists.txt) can do
// beyond Windows calls: run Linux commands on the machine, for faults that no
// Windows call can make (an immutable directory, a full disk), and find the
// Linux path of a Windows path. Every case of such a test runs in a Wine prefix
// of its own, so what it changes ends with the case.
#pragma once

#include <string>

// Runs `command` with /bin/sh (as root, in the scenario's environment, where
// $WINEPREFIX names its prefix) and waits until it has finished. Its exit
// status, or -1 when it could not be started or did not finish in `timeoutMs`.
int runLinuxCommand(const std::string& command, int timeoutMs = 20000);

// The Linux path of a Windows path, through Wine's own mapping; empty when there is none.
std::string unixPath(const std::string& windowsPath);

// `text` quoted for the shell (single quotes).
std::string shellQuoted(const std::string& text);

// Makes a directory refuse every new entry, even root's (chattr +i), until the
// scenario ends. True when it worked.
bool makeUnwritable(const std::string& windowsDir);

// Makes `link` a symbolic link to the directory `target` (Windows paths).
// Wine cannot make links itself; under Wine such a link reads as a directory
// with FILE_ATTRIBUTE_REPARSE_POINT. (Links to files are no use under Wine:
// they read as the file itself, and deleting one deletes that file.) Wine
// cannot remove the link either: removeLink does. True when it worked.
bool makeLink(const std::string& target, const std::string& link);
bool removeLink(const std::string& link);

// Makes the new directory `dir` (a Windows path) a full disk: a small file
// system of its own whose every byte a filler file takes, so a file opens
// there but no write fits. removeFullDisk takes it away again (a case that
// fails on the way leaves it mounted). True when it worked.
bool makeFullDisk(const std::string& dir);
bool removeFullDisk(const std::string& dir);
// Makes `letter` (say 'd') a drive of `sizeKb` KiB of its own: a tmpfs mounted
// inside the scenario's prefix and linked into its dosdevices, so the program
// meets a real full volume there. The launcher unmounts it when the scenario
// ends; unmountDrive does it earlier. True when the drive is there.
bool mountSmallDrive(char letter, int sizeKb);
bool unmountDrive(char letter);

// Fills the drive with a file "filler" in its root until `leaveBytes` bytes
// stay free (leaveBytes 0: full); removeFiller gives the space back.
bool fillDrive(char letter, long long leaveBytes);
bool removeFiller(char letter);
