// The uninstallation: removals in a fixed order, then the hand-over of what
// the running program cannot remove itself to the command interpreter. Only
// what the program put into the installation directory goes: the directory
// may be one the user chose and filled with files of their own.
#include "app/uninstall.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/hand_over.h"
#include "app/run_lock.h"
#include "app/self_install.h"
#include "catalogue/catalogue.h"
#include "program/install_files.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "ui/uninstall_dialog.h"
#include "update/tool_paths.h"
#include "update/tool_record.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/run_log.h"
#include "util/text.h"
#include "util/wide_files.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";
// The Startup shortcut of the login check: left behind, it would start a
// program that no longer exists at every login.
const char* const loginCheckShortcut = "Pellido Check for updates";
const char* const handOverFailed = "Failed to remove program directory";
// The tools' own settings, removed only when the user ticks it.
const char* const toolSettingsKey = "Software\\Zorvatek";

// The directories of the tools the program installed, read before the
// settings go: every folder recorded as a tool's (inside the installation
// directory), listed in the catalogue or not, and for a tool an earlier
// version installed without recording its folder, the folder its catalogue
// entry names while the catalogue lists it.
std::vector<std::string> installedToolDirs()
{
    std::vector<std::string> dirs;
    for (const std::string& name : recordedTools()) {
        const char* folder = recordedFolder(name.c_str());
        if (folder && isToolFolderIn(installDir, folder))
            dirs.push_back(folder);
    }
    for (const ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        char toolDir[MAX_PATH];
        char programPath[MAX_PATH];
        if (toolIsInstalled(entry->name) &&
            makeToolPaths(installDir, entry->destination, entry->menu, toolDir, programPath, MAX_PATH))
            dirs.push_back(toolDir);
    }
    return dirs;
}

// Removes the tools' directories and the program's own files and folders (a
// staged update an earlier run left behind, a catalogue on its way in, a
// download, a self-update's copies, the log), all but the running
// executable and the batch file, which the interpreter removes.
void removeProgramFiles(const std::vector<std::string>& toolDirs)
{
    for (const std::string& dir : toolDirs)
        if (fileExists(dir.c_str()))
            removeTree(dir.c_str());  // reports what stays
    // The log file is written to the end of the run: closed before it goes.
    closeRunLog();
    for (size_t i = 0; i < installFileCount; ++i) {
        const InstallFileEntry& entry = installFiles[i];
        char path[MAX_PATH];
        if (!installFilePath(path, installDir, entry.file))
            continue;
        if (entry.removal == Removal::treeRemoved) {
            if (appendText(path, "\\") && fileExists(path))
                removeTree(path);
        } else if (entry.removal == Removal::deleted) {
            // Copies an earlier version made from a read-only source may be read-only.
            if (clearReadOnly(path))
                DeleteFileA(path);
        }
    }
    // Goes here when this run was started from elsewhere; the running one is
    // the interpreter's.
    DeleteFileA(updaterExePath);
}

// Whether anything is in `directory` besides what the interpreter removes
// and what goes when this process ends.
int holdsOtherEntries(const char* directory)
{
    std::wstring pattern = widened(directory) + L"*";
    std::vector<std::wstring> left;
    for (size_t i = 0; i < installFileCount; ++i)
        if (installFiles[i].removal == Removal::handedOver || installFiles[i].removal == Removal::byItself)
            left.push_back(widened(installFiles[i].name));
    WIN32_FIND_DATAW found;
    HANDLE listing = pattern.size() > 1 ? FindFirstFileW(pattern.c_str(), &found) : INVALID_HANDLE_VALUE;
    if (listing == INVALID_HANDLE_VALUE)
        return pattern.size() <= 1;
    int other = 0;
    do {
        const wchar_t* name = found.cFileName;
        other = wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0;
        for (const std::wstring& kept : left)
            other = other && _wcsicmp(name, kept.c_str()) != 0;
    } while (!other && FindNextFileW(listing, &found));
    FindClose(listing);
    return other;
}

}  // namespace

void removeSettingsAndShortcuts()
{
    // A tool's Startup and Quick Launch shortcuts go with an installed tool
    // whatever its flags, which the selection or the catalogue may have
    // turned off, and whether the catalogue still lists it or not; another
    // tool's go when its flags say it has them. The records are read before
    // the settings go.
    for (const std::string& name : recordedTools()) {
        deleteShortcut(ShortcutKind::AutoStart, name.c_str());
        deleteShortcut(ShortcutKind::QuickLaunch, name.c_str());
    }
    for (ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        if (entry->autostart)
            deleteShortcut(ShortcutKind::AutoStart, entry->name);
        if (entry->quicklaunch)
            deleteShortcut(ShortcutKind::QuickLaunch, entry->name);
    }
    deleteShortcut(ShortcutKind::AutoStart, loginCheckShortcut);
    if (deleteSettingsTree() != 0)
        reportError("Failed to remove program registry settings", nullptr, 0, 0);
    removeStartMenuFolder(nullptr);
    deleteSettingsTree(uninstallKey);
}

UninstallOutcome uninstallAll(int quiet)
{
    HandOver handOver;
    if (!prepareHandOver(handOver)) {
        reportError(handOverFailed, nullptr, 0, 0);
        return UninstallOutcome::Failed;
    }
    UninstallAnswer answer = quiet ? UninstallAnswer::Remove : confirmUninstall();
    if (answer == UninstallAnswer::Cancel)
        return UninstallOutcome::Cancelled;
    // The user's choice first, before anything else is removed. A missing key
    // is fine; one that stays must not pass for removed.
    if (answer == UninstallAnswer::RemoveWithToolSettings) {
        long outcome = deleteSettingsTree(toolSettingsKey);
        if (outcome != ERROR_SUCCESS && outcome != ERROR_FILE_NOT_FOUND)
            reportError("Failed to remove Zorvatek program settings", nullptr, 0, 0);
    }
    std::vector<std::string> toolDirs = installedToolDirs();
    removeSettingsAndShortcuts();

    // The batch file first: the listing below then finds only what the
    // interpreter removes, and whatever else stays is the user's to know.
    int written = writeRemovalBatch(handOver.batchPath, handOver.batchLine);
    removeProgramFiles(toolDirs);
    if (holdsOtherEntries(installDir))
        reportError("The installation directory was kept, since it holds files that Pellido did not "
                    "install or could not remove:\n%s", installDir, 0, 0);
    if (written && startInterpreter(handOver))
        return UninstallOutcome::HandedOver;
    reportError(handOverFailed, nullptr, 0, 0);
    return UninstallOutcome::Failed;
}
