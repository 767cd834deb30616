// The self-installation: where the program lives, and making sure it and its
// catalogue are there before anything else runs.
#include "app/self_install.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/install_files.h"
#include "program/menu_entries.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "ui/install_dir_dialog.h"
#include "update/catalogue_trust.h"
#include "update/version_resource.h"
#include "update/version_text.h"
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/private_dir.h"
#include "util/process.h"
#include "util/report.h"
#include "util/text.h"

namespace {

const char* const createDirFailed = "Failed to create installation directory: %s";

// Shows the fatal error; the self-installation has failed.
InstallOutcome failed(const char* format, const char* argument)
{
    showFatal(format, argument);
    return InstallOutcome::Failed;
}

int endsWithSeparator(const char* path)
{
    size_t length = strlen(path);
    return length > 0 && path[length - 1] == '\\';
}

// Tells the user that the installation in the non-writable Program Files can
// only be removed elevated, and starts the elevated uninstaller.
void handOverReadOnlyInstallation()
{
    char notice[512];
    copyText(notice, "The current installation directory:\n\"%s\"\nis readonly. Please uninstall Pellido "
                     "using the coming elevated\ninstance and then reinstall it from ");
    appendText(notice, updaterHost);
    appendText(notice, "/Pellido\n");
    reportError(notice, installDir, 0, 0);
    runElevated(ownExePath, "-uninstall");
}

// Settles installDir from the setting, the Program Files directory or the
// user's profile and the dialog; `firstStart` tells the last two apart from
// the setting.
InstallOutcome settleInstallDir(int& firstStart)
{
    const char* setting = readSetting("InstallDir");
    firstStart = !setting;
    if (setting) {
        // Whatever it names: a directory that cannot hold the program is refused below.
        if (!copyText(installDir, setting))
            return failed(createDirFailed, installDir);
        return InstallOutcome::Installed;
    }

    if (!programFilesDir(installDir, ""))
        return InstallOutcome::Failed;
    int writable = isWritableDir(installDir);
    if (!appendText(installDir, "Zorvatek\\"))
        return failed(createDirFailed, installDir);

    if (findNoCase(ownExePath, installDir)) {
        if (writable)
            return InstallOutcome::Installed;
        handOverReadOnlyInstallation();
        return InstallOutcome::Declined;
    }

    if (!writable) {
        char profile[MAX_PATH];
        DWORD length = GetEnvironmentVariableA("USERPROFILE", profile, ARRAYSIZE(profile));
        if (length == 0 || length >= ARRAYSIZE(profile))
            profile[0] = '\0';
        // Without a profile the proposal is relative, and the user has to type a directory.
        copyText(installDir, profile);
        appendText(installDir, "\\Zorvatek");
    }
    switch (askInstallDir(installDir, ARRAYSIZE(installDir))) {
    case installDirCancelled:
        return InstallOutcome::Declined;
    case installDirTooLong:
        return failed(createDirFailed, installDir);
    case installDirChosen:
        break;
    }
    return InstallOutcome::Installed;
}

// Makes sure cataloguePath holds a catalogue the program may obey: the signed
// one beside the started program, else the home server's. Anything else may
// be a file a web page saved beside the download, and it would decide what
// runs at every login. An installed catalogue is the program's own: taken
// after its check, or copied by an earlier version before catalogues were
// signed (the home server's signed one replaces it later). At a first start
// the chosen directory holds none of the program's own yet, so a file of that
// name there (an unpacked download, say) is only taken through the same check
// as the one beside the program, and is never obeyed as it is. 0 once a fatal
// error was shown.
int obtainCatalogue(int firstStart)
{
    if (!firstStart && fileExists(cataloguePath))
        return 1;
    char besideProgram[MAX_PATH];
    char catalogueName[MAX_PATH];
    int taken = 0;
    if (copyText(besideProgram, pathPart(ownExePath, "drive,dir")) &&
        copyText(catalogueName, pathPart(cataloguePath, "name,type")) &&
        appendText(besideProgram, catalogueName) && fileExists(besideProgram))
        taken = takeCatalogueBeside(besideProgram);

    if (!taken) {
        logPrint("Retrieving default configuration file from: %s ...\r\n\r\n", updaterHost);
        if (!fetchHomeCatalogue())
            return showFatal("Failed to get default configuration file", nullptr);
    }
    return 1;
}

// Creates installDir. Outside the profile (C:\Zorvatek, D:\Programs) it gets
// an access list of its own: a drive's root lets every signed-in account
// change what is created below it, and the login check starts the program
// and the tools from here for this user.
int createInstallDir()
{
    return isInsideProfile(installDir) ? CreateDirectoryA(installDir, nullptr) : createPrivateDirectory(installDir);
}

// Removes the mark that the system's downloaders attach to a file from the
// internet (its Zone.Identifier stream), which the copy takes along: the user
// chose to run the program, and a marked installed copy would be treated as a
// fresh download at every login. A copy without the mark has nothing to remove.
void dropDownloadMark(const char* path)
{
    char stream[MAX_PATH + 32];
    if (formatText(stream, "%s:Zone.Identifier", path))
        DeleteFileA(stream);
}

// The installed program's version as text when it is newer than this one: an
// older copy started from a download folder must not take its place. 0 when
// it is not newer, or when either version cannot be read (a damaged
// installation is better replaced than kept).
int newerInstalled(char (&installed)[32])
{
    unsigned long long own = 0;
    unsigned long long found = 0;
    return ownFileVersion(&own) && fileVersion(updaterExePath, &found) && found > own &&
           versionText(found, installed);
}

// Says why this older copy ends without installing itself: the newer program
// stays, and the user is told where it is.
InstallOutcome refuseOlderCopy(const char* installed)
{
    char notice[1024];
    copyText(notice, "A newer Pellido (version ");
    appendText(notice, installed);
    appendText(notice, ") is installed in:\n\"");
    appendText(notice, installDir);
    appendText(notice, "\"\nThis copy is version ");
    appendText(notice, programVersion);
    appendText(notice, " and does not replace it. Please start the installed Pellido from the Start menu.");
    return failed("%s", notice);
}

}  // namespace

int programFilesDir(char* buffer, size_t size, const char* subPath)
{
    // A missing system value is treated like a directory that does not exist.
    const char* value = readSetting("Software\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir",
                                    HKEY_LOCAL_MACHINE);
    char dir[MAX_PATH] = "";
    if (!value || !copyText(dir, value) || !dir[0] || !isDirectory(dir))
        return showFatal("Program files directory does not exist: %s", value ? value : "");
    if ((!endsWithSeparator(dir) && !appendText(dir, "\\")) || (subPath && !appendText(dir, subPath)) ||
        !copyText(buffer, size, dir))
        return showFatal(createDirFailed, dir);
    return 1;
}

int isWritableDir(const char* dir)
{
    // A name of its own, made new: a file the user keeps in the folder is
    // never opened, let alone truncated or deleted with the probe.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = "~pellido-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount() + attempt) + ".tmp";
        char probe[MAX_PATH];
        if (!copyText(probe, dir) || (!endsWithSeparator(probe) && !appendText(probe, "\\")) ||
            !appendText(probe, name.c_str()))
            return 0;
        HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 1;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return 0;
    }
    return 0;
}

InstallOutcome selfInstall(RunMode mode)
{
    readOwnExePath(ownExePath, ARRAYSIZE(ownExePath));

    int firstStart = 0;
    InstallOutcome settled = settleInstallDir(firstStart);
    if (settled != InstallOutcome::Installed)
        return settled;

    // The directory must hold the program and the catalogue under their full
    // names, and must not depend on where the program happened to start.
    if ((!endsWithSeparator(installDir) && !appendText(installDir, "\\")) || !isFullPath(installDir) ||
        !installFilePath(updaterExePath, installDir, InstallFile::program) ||
        !installFilePath(cataloguePath, installDir, InstallFile::catalogue))
        return failed(createDirFailed, installDir);
    if (!fileExists(installDir) && !createInstallDir())
        return failed(createDirFailed, installDir);

    int freshCopy = 0;
    char newer[32];
    if (findNoCase(ownExePath, installDir)) {
        // The installed copy itself: nothing to copy.
    } else if (newerInstalled(newer)) {
        // The uninstallation removes the installed program whatever its
        // version, so it goes on; any other run would be this older program's.
        if (mode != RunMode::Uninstall)
            return refuseOlderCopy(newer);
    } else {
        // From a CD or a read-only share the copy would stay read-only, and
        // no later self-update could replace it.
        if (!copyWritable(ownExePath, updaterExePath, 0))
            return failed("Failed to copy the application to: %s", installDir);
        dropDownloadMark(updaterExePath);
        freshCopy = 1;
    }

    if (!obtainCatalogue(firstStart))
        return InstallOutcome::Failed;

    writeSetting("Version", programVersion);
    writeSetting("InstallDir", installDir);
    if (freshCopy)
        createUpdaterMenuEntries();
    return InstallOutcome::Installed;
}
