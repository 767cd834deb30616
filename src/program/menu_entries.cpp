// The program's Start menu entries, all pointing at the installed executable.
#include "program/menu_entries.h"

#include <shellapi.h>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/run_state.h"
#include "shell/shortcuts.h"
#include "web/address.h"

void createUpdaterMenuEntries()
{
    // At a first installation the catalogue is not read yet: `home` is its default.
    char home[MAX_PATH];
    if (webAddress(home, catalogueSettings.home, ""))
        createUrlShortcut(home, "Zorvatek Home", 1);
    removeStartMenuFolder("Pellido");
    ShortcutLink check = {updaterExePath, "Check for updates on the Zorvatek web site", "-update"};
    check.iconFile = updaterExePath;
    check.iconIndex = 2;
    createShortcut(ShortcutKind::StartMenu, "Pellido\\Check for updates", check);
    createShortcut(ShortcutKind::StartMenu, "Pellido\\Install more",
                   {updaterExePath, "Install more Zorvatek programs"});
    ShortcutLink uninstall = {updaterExePath, "Uninstall Pellido and all Zorvatek programs", "-uninstall"};
    uninstall.iconFile = updaterExePath;
    uninstall.iconIndex = 1;
    createShortcut(ShortcutKind::StartMenu, "Pellido\\Uninstall", uninstall);
    char helpPage[MAX_PATH];
    if (webAddress(helpPage, updaterHost, "/Pellido/help.html"))
        createUrlShortcut(helpPage, "Pellido\\Help", 1);
}

void openHelpPage(HWND owner)
{
    // The shell opens the address with the user's browser; no interpreter,
    // no file of our own in between.
    char address[MAX_PATH];
    if (webAddress(address, updaterHost, "/Pellido"))
        ShellExecuteA(owner, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}
