// The login shortcut and the Uninstall key's values.
#include "update/registration.h"

#include <windows.h>

#include <cstring>

#include "program/identity.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "util/text.h"
#include "util/wide_files.h"
#include "web/address.h"

namespace {

const char loginShortcut[] = "Pellido Check for updates";
const char uninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido\\";

// The setting name of one value of the Uninstall key; empty when it does not fit.
void valueSetting(char (&setting)[512], const char* valueName)
{
    if (!formatText(setting, "%s", uninstallKey) || !appendText(setting, valueName))
        setting[0] = '\0';
}

// The day the program was installed, as the list of installed software
// shows it (yyyymmdd): the one recorded by an earlier pass, else today. The
// key goes with an uninstallation, so a new installation gets a new date.
void installDate(char (&date)[16])
{
    char setting[512];
    valueSetting(setting, "InstallDate");
    const char* recorded = readSetting(setting);
    if (recorded && strlen(recorded) == 8 && strspn(recorded, "0123456789") == 8 && copyText(date, recorded))
        return;
    SYSTEMTIME today;
    GetLocalTime(&today);
    const unsigned digits[] = {today.wYear / 1000u % 10, today.wYear / 100u % 10, today.wYear / 10u % 10,
                               today.wYear % 10u,        today.wMonth / 10u,      today.wMonth % 10u,
                               today.wDay / 10u,         today.wDay % 10u};
    for (size_t i = 0; i < ARRAYSIZE(digits); ++i)
        date[i] = static_cast<char>('0' + digits[i]);
    date[ARRAYSIZE(digits)] = '\0';
}

// Kilobytes of the installation directory, the tools included, rounded up.
DWORD installedKilobytes()
{
    unsigned long long kilobytes = (treeSize(longPath(installDir)) + 1023) / 1024;
    return kilobytes > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<DWORD>(kilobytes);
}

}  // namespace

void applyLoginCheck()
{
    if (loginCheck)
        createShortcut(ShortcutKind::AutoStart, loginShortcut,
                       {updaterExePath, loginShortcut, "-update -silent"});
    else if (shortcutExists(ShortcutKind::AutoStart, loginShortcut))
        deleteShortcut(ShortcutKind::AutoStart, loginShortcut);
}

void writeRegistration()
{
    char about[512];
    char help[512];
    char uninstall[512];
    char quietUninstall[512];
    char modify[512];
    char date[16];
    webAddress(about, updaterHost, "/Pellido");
    webAddress(help, updaterHost, "/Pellido/help.html");  // as the Start menu's "Help"
    // The system's list hands these to the process start as they stand:
    // quoted, a path with blanks is not split at its first one.
    formatText(uninstall, "\"%s\" -uninstall", updaterExePath);
    formatText(quietUninstall, "\"%s\" -uninstall -silent", updaterExePath);
    // "Change" starts the program selection, where tools are added or removed.
    formatText(modify, "\"%s\"", updaterExePath);
    installDate(date);
    const struct {
        const char* name;
        const char* data;
    } values[] = {
        {"DisplayName", "Pellido"},
        {"DisplayIcon", updaterExePath},
        {"Publisher", "Ondravel"},
        {"Comments", "Zorvatek installation/update program"},
        {"DisplayVersion", programVersion},
        {"URLInfoAbout", about},
        {"InstallLocation", installDir},
        {"UninstallString", uninstall},
        {"QuietUninstallString", quietUninstall},
        {"ModifyPath", modify},
        {"HelpLink", help},
        {"InstallDate", date},
    };
    char setting[512];
    for (const auto& value : values) {
        valueSetting(setting, value.name);
        writeSetting(setting, value.data);
    }
    // Nothing to repair that a new selection would not do.
    const struct {
        const char* name;
        DWORD data;
    } numbers[] = {
        {"EstimatedSize", installedKilobytes()},
        {"NoRepair", 1},
    };
    for (const auto& number : numbers) {
        valueSetting(setting, number.name);
        writeSettingNumber(setting, number.data);
    }
}
