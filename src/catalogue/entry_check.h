// Whether a catalogue entry's name and destination stay inside the folders the
// program joins them to. A catalogue is outside input: its names become shortcut
// files and registry values, its destinations directories that removal deletes.
#pragma once

// Non-zero for a name that stays below the shortcut folders: not rooted, no
// drive or other colon, no ".." component. Sub-folders ("Pellido\Help") are fine.
int isSafeToolName(const char* name);

// Non-zero for a destination that names a sub-directory of the installation
// directory: present, not a drive or a network path, no ".." component, and at
// least one real level (neither "" nor "." nor "\" alone). One leading backslash
// is allowed: it is joined below the installation directory like the bare name.
int isSafeDestination(const char* destination);
