// The installation directory dialog (resource 117). Its procedure only moves
// text between the edit field and the caller's buffer.
#include "ui/install_dir_dialog.h"

#include <windows.h>

#include <vector>

#include "resource.h"
#include "ui/folder_browser.h"
#include "ui/progress_window.h"
#include "ui/window_look.h"
#include "util/text.h"

namespace {

struct DialogState {
    char* dir;   // the proposal; receives the text on OK
    size_t size;
    InstallDirAnswer answer;
};

INT_PTR CALLBACK installDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto* state = reinterpret_cast<DialogState*>(lParam);
        centerWindow(dialog);
        SetDlgItemTextA(dialog, IDC_INSTALL_DIR, state->dir);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (LOWORD(wParam)) {
    case IDOK: {
        // Read whole, so that a directory too long for the path buffer is
        // refused rather than cut into some other directory.
        HWND edit = GetDlgItem(dialog, IDC_INSTALL_DIR);
        std::vector<char> text(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
        GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
        state->answer = copyText(state->dir, state->size, text.data()) ? installDirChosen
                                                                        : installDirTooLong;
        EndDialog(dialog, 1);
        return TRUE;
    }
    case IDCANCEL:
        state->answer = installDirCancelled;
        EndDialog(dialog, 0);
        return TRUE;
    case IDC_BROWSE: {
        // The browser starts at the proposal, whatever the edit field holds
        // now; the caller's buffer changes only on OK.
        const char* chosen = browseForFolder(dialogOwner(), state->dir, "");
        if (chosen[0])
            SetDlgItemTextA(dialog, IDC_INSTALL_DIR, chosen);
        return TRUE;
    }
    }
    return FALSE;
}

}  // namespace

InstallDirAnswer askInstallDir(char* dir, size_t size)
{
    DialogState state = {dir, size, installDirChosen};
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_INSTALL_DIR), dialogOwner(),
                                     &installDirDialogProc, reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be shown keeps the proposal.
    if (result == -1)
        return installDirChosen;
    return state.answer;
}
