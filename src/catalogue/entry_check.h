// Whether a catalogue entry's name and destination stay inside the folders the
// program joins them to, judged from the text alone. A catalogue is outside input: its names become shortcut
// files and registry values, its destinations directories that removal deletes.
#pragma once

#include <string>

// Non-zero for a name that makes one file name in the shortcut folders and one
// value of the settings key: no slash or backslash (a sub-folder of Startup is
// never started, and "installed__a\b" would be a value of another key), none of
// ? * " < > | nor a control character (no file can carry them), and inside its
// folder by staysInsideFolder (no colon, no "..", no device name).
int isSafeToolName(const char* name);

// The folder of the installation directory in which updates are staged. Its
// name is a valid short (8.3) name in capitals, so the system makes no second
// name for it that a destination could take.
extern const char stagingFolderName[];

// Non-zero for a destination that names a sub-directory of the installation
// directory: present, inside it by staysInsideFolder, at least one real level
// (neither "" nor "." nor "\" alone), and not in the staging folder. One
// leading backslash or slash is allowed: it is joined below the installation
// directory like the bare name.
int isSafeDestination(const char* destination);

// Non-zero when no level of `destination` ends in a dot or a blank. The system
// trims such endings, so "Tool." and "Tool " would reach the folder "Tool"
// (another entry's, perhaps), or, made through other means, a folder that
// Explorer can neither open nor delete. "." is such a level too.
int hasPlainLevels(const char* destination);

// The folder `destination` names, as a key that two spellings of one folder
// share as far as the text shows: levels split at slashes and backslashes,
// empty ones dropped, trailing dots and blanks trimmed as the system does,
// joined by backslashes. Compare keys with foldersOverlap, which ignores
// letter case. (An 8.3 alias of a folder that exists is a spelling only the
// file system knows: loading a catalogue looks at those after reading it.)
std::wstring destinationTextKey(const char* destination);

// Non-zero when the folders of two keys are the same or one lies inside the
// other: two tools there would overwrite each other's files, and removing one
// would delete the other's.
int foldersOverlap(const std::wstring& a, const std::wstring& b);
