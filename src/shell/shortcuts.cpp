// Shortcut files through the shell's link object, internet shortcuts as plain
// text, and the Start menu folders. Nothing is cached: the user may move a
// shell folder while the program runs.
#include "shell/shortcuts.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>

#include "shell/settings.h"
#include "util/files.h"
#include "util/report.h"
#include "util/text.h"

namespace {

#define USER_SHELL_FOLDERS "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\\"
#define COMMON_SHELL_FOLDERS "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\"

// Reads a shell-folder value and expands its environment references into
// `folder`. 0, `folder` unchanged, when the value is missing, empty or too long.
int expandedShellFolder(const char* settingName, HKEY root, char* folder, size_t size)
{
    // The store's read buffer is shared with every other read: copy it first.
    char raw[MAX_PATH];
    const char* value = readSetting(settingName, root);
    if (!value || !copyText(raw, value))
        return 0;
    char expanded[MAX_PATH];
    DWORD needed = ExpandEnvironmentStringsA(raw, expanded, ARRAYSIZE(expanded));
    if (needed == 0 || needed > ARRAYSIZE(expanded) || !expanded[0])
        return 0;
    return copyText(folder, size, expanded);
}

// `folder` + `tail` into `out`, or 0 when the folder is unreadable or the result
// would not fit; `out` is emptied on failure.
int shellFolderWith(const char* settingName, const char* tail, char* out, size_t size)
{
    char folder[MAX_PATH];
    if (expandedShellFolder(settingName, HKEY_CURRENT_USER, folder, ARRAYSIZE(folder)) &&
        copyText(out, size, folder) && appendText(out, size, tail))
        return 1;
    if (size > 0)
        out[0] = '\0';
    return 0;
}

// What a shortcut is to say, null fields as the empty texts a saved link reads
// back with.
struct LinkWanted {
    const char* target;
    const char* description;
    const char* arguments;
    const char* workingDirectory;
    const char* iconFile;  // empty: no icon location
    int iconIndex;
    DWORD showCommand;
};

// The show command in the link file's fixed header (76 bytes, its size first,
// the show command at offset 60). The link object does not report it on every
// system (some give 1 whatever the file holds), so the header is read itself.
// 0 when the file is no link or cannot be read.
int storedShowCommand(const char* path, DWORD* showCommand)
{
    unsigned char header[76];
    DWORD got = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int read = ReadFile(file, header, sizeof header, &got, nullptr) && got == sizeof header;
    CloseHandle(file);
    if (!read || header[0] != sizeof header || header[1] || header[2] || header[3])
        return 0;
    std::memcpy(showCommand, header + 60, sizeof *showCommand);
    return 1;
}

int sameText(const char* stored, const char* wanted)
{
    return std::strcmp(stored, wanted ? wanted : "") == 0;
}

// Non-zero when the link at `path` already says all of `wanted`. Saving a link
// is costly (the shell starts a helper for every saved link), and the Startup
// and Quick Launch links are refreshed at every run, the login run included.
// Texts longer than the buffers compare as different: a cut read never matches
// the whole wanted text, so the link is written again, which is always right.
int linkSays(const char* path, const LinkWanted& wanted)
{
    DWORD showCommand = 0;
    if (!storedShowCommand(path, &showCommand) || showCommand != wanted.showCommand)
        return 0;
    wchar_t widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, ARRAYSIZE(widePath)) <= 0)
        return 0;

    int same = 0;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            char target[MAX_PATH + 1] = "";
            char description[INFOTIPSIZE + 1] = "";
            char arguments[INFOTIPSIZE + 1] = "";
            char directory[MAX_PATH + 1] = "";
            char iconFile[MAX_PATH + 1] = "";
            int iconIndex = 0;
            same = SUCCEEDED(file->Load(widePath, STGM_READ)) &&
                   SUCCEEDED(link->GetPath(target, ARRAYSIZE(target), nullptr, SLGP_RAWPATH)) &&
                   SUCCEEDED(link->GetDescription(description, ARRAYSIZE(description))) &&
                   SUCCEEDED(link->GetArguments(arguments, ARRAYSIZE(arguments))) &&
                   SUCCEEDED(link->GetWorkingDirectory(directory, ARRAYSIZE(directory))) &&
                   SUCCEEDED(link->GetIconLocation(iconFile, ARRAYSIZE(iconFile), &iconIndex)) &&
                   sameText(target, wanted.target) && sameText(description, wanted.description) &&
                   sameText(arguments, wanted.arguments) &&
                   sameText(directory, wanted.workingDirectory) &&
                   sameText(iconFile, wanted.iconFile) && iconIndex == wanted.iconIndex;
            file->Release();
        }
        link->Release();
    }
    return same;
}

}  // namespace

int programsFolder(char* folder, size_t size, int allUsers)
{
    char programs[MAX_PATH];
    int found = allUsers
        ? expandedShellFolder(COMMON_SHELL_FOLDERS "Common Programs", HKEY_LOCAL_MACHINE,
                              programs, ARRAYSIZE(programs))
        : expandedShellFolder(USER_SHELL_FOLDERS "Programs", HKEY_CURRENT_USER,
                              programs, ARRAYSIZE(programs));
    // Build aside so that a result that does not fit leaves the caller's buffer as it was.
    char result[MAX_PATH];
    if (!found || !copyText(result, programs) || !appendText(result, "\\Zorvatek\\"))
        return 0;
    return copyText(folder, size, result);
}

const char* shortcutKindName(ShortcutKind kind)
{
    switch (kind) {
    case ShortcutKind::StartMenu:
        return "StartMenu";
    case ShortcutKind::AutoStart:
        return "AutoStart";
    case ShortcutKind::QuickLaunch:
        return "QuickLaunch";
    }
    return "?";
}

int shortcutPath(ShortcutKind kind, const char* name, char* path, size_t size)
{
    if (size == 0)
        return 0;
    path[0] = '\0';
    int resolved = 0;
    switch (kind) {
    case ShortcutKind::StartMenu:
        resolved = programsFolder(path, size, 0);
        break;
    case ShortcutKind::AutoStart:
        resolved = shellFolderWith(USER_SHELL_FOLDERS "Startup", "\\", path, size);
        break;
    case ShortcutKind::QuickLaunch:
        resolved = shellFolderWith(USER_SHELL_FOLDERS "AppData",
                                   "\\Microsoft\\Internet Explorer\\Quick Launch\\", path, size);
        break;
    }
    if (!resolved || !path[0]) {
        path[0] = '\0';
        reportError("Invalid shortcut: %s", shortcutKindName(kind), 0, 0);
        return 0;
    }
    // A cut path would name some other file: refuse rather than write there.
    if (!appendText(path, size, name) || !appendText(path, size, ".lnk")) {
        path[0] = '\0';
        reportError("Invalid shortcut: %s", name, 0, 0);
        return 0;
    }
    return 1;
}

void createShortcut(ShortcutKind kind, const char* name, const ShortcutLink& wantedLink)
{
    char path[MAX_PATH];
    if (!shortcutPath(kind, name, path))
        return;
    ensureParentDirectory(path);

    // The thread joins an apartment once and keeps it until it ends, as the
    // system's own programs do: leaving it after every link tore COM down and
    // set it up again for the next one, twenty times in a pass. A thread
    // already in another apartment mode keeps it and can still use the
    // in-process link object.
    static thread_local bool comJoined = false;
    if (!comJoined) {
        CoInitialize(nullptr);
        comJoined = true;
    }

    // The target's own icon unless an icon is named; none set when neither is.
    bool iconSet = wantedLink.iconFile || wantedLink.iconIndex != 0;
    const char* iconFile = iconSet ? (wantedLink.iconFile ? wantedLink.iconFile : wantedLink.target) : "";
    int iconIndex = iconSet ? static_cast<int>(wantedLink.iconIndex) : 0;
    LinkWanted wanted = {wantedLink.target, wantedLink.description, wantedLink.arguments,
                         wantedLink.workingDirectory, iconFile, iconIndex, wantedLink.showCommand};
    if (linkSays(path, wanted))
        return;

    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(wanted.target);
        if (wanted.arguments)
            link->SetArguments(wanted.arguments);
        if (wanted.workingDirectory)
            link->SetWorkingDirectory(wanted.workingDirectory);
        if (iconSet)
            link->SetIconLocation(iconFile, iconIndex);
        if (wanted.description)
            link->SetDescription(wanted.description);
        link->SetShowCmd(static_cast<int>(wanted.showCommand));

        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t widePath[MAX_PATH];
            if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, ARRAYSIZE(widePath)) > 0)
                file->Save(widePath, TRUE);
            file->Release();
        }
        link->Release();
    }
}

int shortcutExists(ShortcutKind kind, const char* name)
{
    char path[MAX_PATH];
    return shortcutPath(kind, name, path) && fileExists(path);
}

void deleteShortcut(ShortcutKind kind, const char* name)
{
    char path[MAX_PATH];
    if (shortcutPath(kind, name, path))
        DeleteFileA(path);
}

const char* createUrlShortcut(const char* url, const char* name, int startMenu)
{
    static char path[MAX_PATH];
    // The name may be a pathPart result, or this very buffer: keep it aside
    // before anything below overwrites either.
    char nameCopy[MAX_PATH];
    int fits = copyText(nameCopy, name);

    path[0] = '\0';
    if (startMenu && !programsFolder(path, ARRAYSIZE(path), 0)) {
        // Without the folder the file would land in the current directory.
        reportError("Failed to create URL shortcut: %s", nameCopy, 0, 0);
        return nullptr;
    }
    if (!fits || !appendText(path, nameCopy) || !appendText(path, ".url")) {
        reportError("Failed to create URL shortcut: %s", path[0] ? path : nameCopy, 0, 0);
        path[0] = '\0';
        return nullptr;
    }

    ensureParentDirectory(path);
    FILE* file = fopen(path, "w");
    if (!file) {
        reportError("Failed to create URL shortcut: %s", path, 0, 0);
        return nullptr;
    }
    // A full disk shows only when the buffered text is written out: flushed
    // here, since not every runtime reports a failed flush from fclose. A cut
    // file would open nothing, so it goes too.
    int written = fputs("[InternetShortcut]\nURL=", file) >= 0 && fputs(url ? url : "", file) >= 0 &&
                  fflush(file) == 0;
    if (fclose(file) != 0 || !written) {
        DeleteFileA(path);
        reportError("Failed to create URL shortcut: %s", path, 0, 0);
        return nullptr;
    }
    return path;
}

void removeStartMenuFolder(const char* subFolder)
{
    char folder[512];
    if (programsFolder(folder, ARRAYSIZE(folder), 0) &&
        (!subFolder || appendText(folder, subFolder)) && fileExists(folder))
        removeTree(folder);
    if (programsFolder(folder, ARRAYSIZE(folder), 1) && fileExists(folder))
        removeTree(folder);
}
