// Whether a catalogue entry's name and destination stay inside the folders the
// program joins them to. A catalogue is outside input: its names become shortcut
// files and registry values, its destinations directories that removal deletes.
#pragma once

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
