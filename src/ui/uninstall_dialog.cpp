// The uninstall confirmation dialog.
#include "ui/uninstall_dialog.h"

#include "resource.h"
#include "shell/settings.h"
#include "ui/progress_window.h"
#include "ui/window_look.h"
#include "util/report.h"

const char* const toolSettingsKey = "Software\\Zorvatek";

INT_PTR CALLBACK uninstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        centerWindow(dialog);
        return TRUE;  // the focus goes to the default button, OK
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        // The tools' settings go while the dialog is still up: the choice is
        // carried out before anything else is removed. A missing key is fine;
        // one that stays must not pass for removed.
        if (IsDlgButtonChecked(dialog, IDC_REMOVE_SETTINGS) == BST_CHECKED) {
            long outcome = deleteSettingsTree(toolSettingsKey);
            if (outcome != ERROR_SUCCESS && outcome != ERROR_FILE_NOT_FOUND)
                reportError("Failed to remove Zorvatek program settings", nullptr, 0, 0);
        }
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int confirmUninstall()
{
    // A confirmation that cannot be shown was never given: nothing is removed.
    INT_PTR answer = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UNINSTALL),
                                     dialogOwner(), &uninstallDialogProc, 0);
    return answer == 1;
}
