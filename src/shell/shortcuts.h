// Shell links (.lnk) and internet shortcuts (.url) in the user's Start menu,
// Startup and Quick Launch folders, and removal of the Zorvatek Start menu
// folders. Folders come from the registry's shell-folder values at every call.
#pragma once

#include <windows.h>

#include <cstddef>

// Where a shortcut lives: the user's Zorvatek Start menu folder, the Startup
// folder or the Quick Launch folder.
enum class ShortcutKind { StartMenu, AutoStart, QuickLaunch };

// "StartMenu", "AutoStart" or "QuickLaunch": the kind as messages name it.
const char* shortcutKindName(ShortcutKind kind);

// What a shell link says. Null texts leave that field unset; the icon location
// is set only when an icon file or a non-zero index is given (the target's
// icon otherwise).
struct ShortcutLink {
    const char* target = nullptr;
    const char* description = nullptr;
    const char* arguments = nullptr;
    const char* workingDirectory = nullptr;
    const char* iconFile = nullptr;
    DWORD iconIndex = 0;
    DWORD showCommand = SW_SHOWNORMAL;
};

// Puts the folder of `kind`, then `name` (backslashes make sub-folders), then
// ".lnk" into `path`. 1 on success; 0 after "Invalid shortcut: %s" when the
// kind's folder is unreadable or the whole path would not fit.
int shortcutPath(ShortcutKind kind, const char* name, char* path, size_t size);
template <size_t N>
int shortcutPath(ShortcutKind kind, const char* name, char (&path)[N])
{
    return shortcutPath(kind, name, path, N);
}

// The Programs folder followed by "\Zorvatek\": the user's, or all users' when
// `allUsers`. 1 on success; 0 (buffer unchanged, no message) when the value
// cannot be read, expands to nothing or does not fit.
int programsFolder(char* folder, size_t size, int allUsers);

// Writes the shell link `name` of `kind`, replacing one of the same name and
// creating missing folders. A link that already says all of `link` is left as
// it is, file time included. Failures of the shell link object are silent; an
// unusable folder is reported by shortcutPath.
void createShortcut(ShortcutKind kind, const char* name, const ShortcutLink& link);

// Non-zero when the shortcut's .lnk file exists; 0 when it does not or when its
// path cannot be resolved (after shortcutPath's message).
int shortcutExists(ShortcutKind kind, const char* name);

// Deletes the shortcut's .lnk file; a missing file is no error.
void deleteShortcut(ShortcutKind kind, const char* name);

// Writes "[InternetShortcut]", a line end and "URL=" + `url` to
// `name` + ".url": below the user's Zorvatek Start menu folder when `startMenu`,
// else `name` is a full path without extension. Returns the file's path in a
// static buffer that the next call overwrites; null after "Failed to create URL
// shortcut: %s".
const char* createUrlShortcut(const char* url, const char* name, int startMenu);

// Removes the user's Zorvatek Start menu folder (only its `subFolder` when one
// is given) and the whole all-users Zorvatek folder, each when it exists.
void removeStartMenuFolder(const char* subFolder);
