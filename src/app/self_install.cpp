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
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/private_dir.h"
#include "util/process.h"
#include "util/report.h"
#include "util/text.h"

namespace {

const char* const createDirFailed = "Failed to create installation directory: %s";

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
// user's profile and the dialog. 0 when the run must not go on.
int settleInstallDir()
{
    const char* setting = readSetting("InstallDir");
    if (setting) {
        // Whatever it names: a directory that cannot hold the program is refused below.
        if (!copyText(installDir, setting))
            reportFatal(createDirFailed, installDir);
        return 1;
    }

    if (!programFilesDir(installDir, ""))
        reportFatal(createDirFailed, installDir);
    int writable = isWritableDir(installDir);
    if (!appendText(installDir, "Zorvatek\\"))
        reportFatal(createDirFailed, installDir);

    if (findNoCase(ownExePath, installDir)) {
        if (writable)
            return 1;
        handOverReadOnlyInstallation();
        return 0;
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
        return 0;
    case installDirTooLong:
        reportFatal(createDirFailed, installDir);
        return 0;
    case installDirChosen:
        break;
    }
    return 1;
}

// Makes sure cataloguePath exists: the signed catalogue beside the started
// program, else the home server's. Anything else may be a file a web page
// saved beside the download, and it would decide what runs at every login.
void obtainCatalogue()
{
    if (fileExists(cataloguePath))
        return;
    char besideProgram[MAX_PATH];
    char catalogueName[MAX_PATH];
    if (copyText(besideProgram, pathPart(ownExePath, "drive,dir")) &&
        copyText(catalogueName, pathPart(cataloguePath, "name,type")) &&
        appendText(besideProgram, catalogueName) && fileExists(besideProgram))
        takeCatalogueBeside(besideProgram);

    if (!fileExists(cataloguePath)) {
        logPrint("Retrieving default configuration file from: %s ...\r\n\r\n", updaterHost);
        if (!fetchHomeCatalogue())
            reportFatal("Failed to get default configuration file", nullptr);
    }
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

}  // namespace

int programFilesDir(char* buffer, size_t size, const char* subPath)
{
    // A missing system value is treated like a directory that does not exist.
    const char* value = readSetting("Software\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir",
                                    HKEY_LOCAL_MACHINE);
    char dir[MAX_PATH] = "";
    if (!value || !copyText(dir, value) || !dir[0] || !isDirectory(dir))
        reportFatal("Program files directory does not exist: %s", value ? value : "");
    if (!endsWithSeparator(dir) && !appendText(dir, "\\"))
        return 0;
    if (subPath && !appendText(dir, subPath))
        return 0;
    return copyText(buffer, size, dir);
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

int selfInstall()
{
    readOwnExePath(ownExePath, ARRAYSIZE(ownExePath));

    if (!settleInstallDir())
        return 0;

    // The directory must hold the program and the catalogue under their full
    // names, and must not depend on where the program happened to start.
    if ((!endsWithSeparator(installDir) && !appendText(installDir, "\\")) || !isFullPath(installDir) ||
        !installFilePath(updaterExePath, installDir, InstallFile::program) ||
        !installFilePath(cataloguePath, installDir, InstallFile::catalogue))
        reportFatal(createDirFailed, installDir);
    if (!fileExists(installDir) && !createInstallDir())
        reportFatal(createDirFailed, installDir);

    int freshCopy = 0;
    if (!findNoCase(ownExePath, installDir)) {
        // From a CD or a read-only share the copy would stay read-only, and
        // no later self-update could replace it.
        if (!copyWritable(ownExePath, updaterExePath, 0))
            reportFatal("Failed to copy the application to: %s", installDir);
        dropDownloadMark(updaterExePath);
        freshCopy = 1;
    }

    obtainCatalogue();

    writeSetting("Version", programVersion);
    writeSetting("InstallDir", installDir);
    if (freshCopy)
        createUpdaterMenuEntries();
    return 1;
}
