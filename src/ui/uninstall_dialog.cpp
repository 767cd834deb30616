// The uninstall confirmation dialog.
#include "ui/uninstall_dialog.h"

#include "resource.h"
#include "ui/progress_window.h"
#include "ui/window_look.h"

// Ends the modal dialog with an UninstallAnswer cast to INT_PTR, which confirmUninstall receives
// as the result of DialogBoxParamA and maps back to the enum.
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
        // The tick is read before the dialog ends, as the check box no longer exists once
        // DialogBoxParamA returns.
        EndDialog(dialog, static_cast<INT_PTR>(IsDlgButtonChecked(dialog, IDC_REMOVE_SETTINGS) == BST_CHECKED
                                                   ? UninstallAnswer::RemoveWithToolSettings
                                                   : UninstallAnswer::Remove));
        return TRUE;
    // Esc and the title bar's close button arrive here too, sent by the dialog manager as
    // IDCANCEL.
    case IDCANCEL:
        EndDialog(dialog, static_cast<INT_PTR>(UninstallAnswer::Cancel));
        return TRUE;
    }
    return FALSE;
}

UninstallAnswer confirmUninstall()
{
    // A confirmation that cannot be shown (-1) was never given: nothing is removed.
    INT_PTR answer = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UNINSTALL),
                                     dialogOwner(), &uninstallDialogProc, 0);
    switch (answer) {
    case static_cast<INT_PTR>(UninstallAnswer::Remove):
        return UninstallAnswer::Remove;
    case static_cast<INT_PTR>(UninstallAnswer::RemoveWithToolSettings):
        return UninstallAnswer::RemoveWithToolSettings;
    // Cancel (0) and the failure results 0 and -1 all land here, so only an explicit OK leads to
    // removal.
    default:
        return UninstallAnswer::Cancel;
    }
}
