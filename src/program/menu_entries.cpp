// The program's Start menu entries, all pointing at the installed executable.
#include "program/menu_entries.h"

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/install_paths.h"
#include "shell/shortcuts.h"
#include "web/address.h"

void createUpdaterMenuEntries()
{
    // At a first installation the catalogue is not read yet: `home` is its default.
    char home[MAX_PATH];
    if (webAddress(home, catalogueSettings.home, ""))
        createUrlShortcut(home, "Zorvatek Home", 1);
    removeStartMenuFolder("Pellido");
    createShortcut("StartMenu", "Pellido\\Check for updates", updaterExePath,
                   "Check for updates on the Zorvatek web site", "-update", nullptr, updaterExePath,
                   2, SW_SHOWNORMAL);
    createShortcut("StartMenu", "Pellido\\Install more", updaterExePath,
                   "Install more Zorvatek programs", nullptr, nullptr, nullptr, 0, SW_SHOWNORMAL);
    createShortcut("StartMenu", "Pellido\\Uninstall", updaterExePath,
                   "Uninstall Pellido and all Zorvatek programs", "-uninstall", nullptr, updaterExePath,
                   1, SW_SHOWNORMAL);
    char helpPage[MAX_PATH];
    if (webAddress(helpPage, updaterHost, "/Pellido/help.html"))
        createUrlShortcut(helpPage, "Pellido\\Help", 1);
}
