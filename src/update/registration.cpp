// The login shortcut and the Uninstall key's values.
#include "update/registration.h"

#include <windows.h>

#include "program/identity.h"
#include "program/install_paths.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "ui/selection_dialog.h"
#include "util/text.h"
#include "web/address.h"

namespace {

const char loginShortcut[] = "Pellido Check for updates";

}  // namespace

void applyLoginCheck()
{
    if (loginCheck)
        createShortcut("AutoStart", loginShortcut, updaterExePath, loginShortcut, "-update -silent",
                       nullptr, nullptr, 0, SW_SHOWNORMAL);
    else if (shortcutExists("AutoStart", loginShortcut))
        deleteShortcut("AutoStart", loginShortcut);
}

void writeRegistration()
{
    char about[512];
    char uninstall[512];
    webAddress(about, updaterHost, "/Pellido");
    // The system's list hands this to the process start as it stands: quoted,
    // a path with blanks is not split at its first one.
    formatText(uninstall, "\"%s\" -uninstall", updaterExePath);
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
    };
    for (const auto& value : values) {
        char setting[512];
        formatText(setting, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido\\%s", value.name);
        writeSetting(setting, value.data);
    }
}
