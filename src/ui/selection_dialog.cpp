// The program selection dialog: one row of three check boxes per catalogue
// entry, the rows without an entry removed and the dialog shrunk to fit.
#include "ui/selection_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/run_mode.h"
#include "resource.h"
#include "shell/shortcuts.h"
#include "ui/message_box.h"
#include "ui/progress_window.h"
#include "ui/selection_layout.h"
#include "util/text.h"
#include "web/address.h"

int loginCheck = 0;

namespace {

// Row i holds the boxes firstProgramBox + 3i (program), + 1 (autostart) and
// + 2 (Quick Launch); the template has as many rows as it has such ids.
const int rowStep = 3;

RECT windowRect(HWND dialog, int id)
{
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    return rect;
}

void setTick(HWND dialog, int id, int ticked)
{
    CheckDlgButton(dialog, id, ticked ? BST_CHECKED : BST_UNCHECKED);
}

int ticked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Gives each entry, from the first, the next row; returns the program-box id
// of the first row left without an entry.
int fillRows(HWND dialog)
{
    int id = IDC_FIRST_PROGRAM_BOX;
    for (ProgramEntry* entry = programList.head; entry && GetDlgItem(dialog, id);
         entry = entry->next, id += rowStep) {
        SetDlgItemTextA(dialog, id, entry->name);
        addTooltip(GetDlgItem(dialog, id), entry->tip);
        RowTicks ticks = openingTicks(*entry);
        setTick(dialog, id, ticks.program);
        setTick(dialog, id + 1, ticks.autostart);
        setTick(dialog, id + 2, ticks.quicklaunch);
    }
    return id;
}

// Destroys the rows from program-box id `id` on; returns the height they took.
int removeRows(HWND dialog, int id, int rowPitch)
{
    int removedHeight = 0;
    for (; GetDlgItem(dialog, id); id += rowStep) {
        for (int box = 0; box < rowStep; ++box)
            DestroyWindow(GetDlgItem(dialog, id + box));
        removedHeight += rowPitch;
    }
    return removedHeight;
}

// Moves the group box, the login box, the buttons and the dialog's bottom up
// by the height of the removed rows.
void closeGap(HWND dialog, int removedHeight)
{
    SelectionRects rects;
    GetWindowRect(dialog, &rects.dialog);
    rects.group = windowRect(dialog, IDC_SELECTION_GROUP);
    rects.login = windowRect(dialog, IDC_LOGIN_CHECK);
    rects.ok = windowRect(dialog, IDOK);
    rects.cancel = windowRect(dialog, IDCANCEL);
    rects.help = windowRect(dialog, IDC_HELP_BUTTON);
    SelectionLayout layout =
        shrunkLayout(rects, removedHeight, GetSystemMetrics(SM_CYSIZE), GetSystemMetrics(SM_CYFRAME));

    SetWindowPos(GetDlgItem(dialog, IDC_SELECTION_GROUP), nullptr, 0, 0, layout.group.cx, layout.group.cy,
                 SWP_NOMOVE | SWP_NOZORDER);
    const UINT move = SWP_NOSIZE | SWP_NOZORDER | SWP_NOCOPYBITS;
    SetWindowPos(GetDlgItem(dialog, IDC_LOGIN_CHECK), nullptr, layout.login.x, layout.login.y, 0, 0, move);
    SetWindowPos(GetDlgItem(dialog, IDOK), nullptr, layout.ok.x, layout.ok.y, 0, 0, move);
    SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, layout.cancel.x, layout.cancel.y, 0, 0, move);
    SetWindowPos(GetDlgItem(dialog, IDC_HELP_BUTTON), nullptr, layout.help.x, layout.help.y, 0, 0, move);
    SetWindowPos(dialog, nullptr, 0, 0, layout.dialog.cx, layout.dialog.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOCOPYBITS);
}

void initialiseDialog(HWND dialog)
{
    int rowPitch = windowRect(dialog, IDC_FIRST_PROGRAM_BOX + rowStep).top -
                   windowRect(dialog, IDC_FIRST_PROGRAM_BOX).top;
    int firstUnused = fillRows(dialog);
    closeGap(dialog, removeRows(dialog, firstUnused, rowPitch));
    setTick(dialog, IDC_LOGIN_CHECK, shortcutExists("AutoStart", "Pellido Check for updates"));
    centerWindow(dialog);
}

// Copies the rows' ticks into their entries; entries without a row keep
// their flags.
void readRows(HWND dialog)
{
    int id = IDC_FIRST_PROGRAM_BOX;
    for (ProgramEntry* entry = programList.head; entry && GetDlgItem(dialog, id);
         entry = entry->next, id += rowStep)
        applyRowTicks(*entry, RowTicks{ticked(dialog, id), ticked(dialog, id + 1), ticked(dialog, id + 2)});
}

}  // namespace

int showSelectionDialog()
{
    INT_PTR result = DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_SELECTION), dialogOwner(),
                                     &selectionDialogProc, 0);
    // Only Cancel stops the run; a dialog that could not be shown (-1) leaves
    // the flags as loaded, so the update pass keeps the installed tools current.
    return result != 0;
}

INT_PTR CALLBACK selectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        initialiseDialog(dialog);
        return TRUE;  // the focus goes to the first tab stop, OK
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (wParam) {
    case IDOK:
        readRows(dialog);
        loginCheck = ticked(dialog, IDC_LOGIN_CHECK);
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    case IDC_HELP_BUTTON:
        openHelpPage();
        return TRUE;
    default:
        return FALSE;
    }
}

namespace {

// The common controls are loaded when the first tooltip is made, not imported:
// an import loads them, and with them the display driver and the theme
// library, at every start, the login run's included, while only this dialog
// uses them. From the system directory only, never from beside the program
// (a downloaded installer may sit among other downloads). Kept loaded: the
// tooltips live until the process ends.
void registerTooltipClass()
{
    static int tried = 0;
    if (tried)
        return;
    tried = 1;
    HMODULE controls = LoadLibraryExA("comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!controls)
        return;
    using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto initControls = reinterpret_cast<InitControls>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
    if (initControls)
        initControls(&classes);
}

}  // namespace

HWND addTooltip(HWND control, const char* text)
{
    registerTooltipClass();
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr,
                                   nullptr, nullptr);
    SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The executable's manifest does not ask for version 6 of the common
    // controls, and version 5 refuses a TOOLINFOA with the reserved pointer
    // at its end; the size without it is accepted by both versions.
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = control;
    GetClientRect(control, &tool.rect);
    tool.lpszText = const_cast<char*>(text);  // the tooltip keeps its own copy
    SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width makes the tip multi-line, so its line breaks are kept.
    SendMessageA(tooltip, TTM_SETMAXTIPWIDTH, 0, 2048);
    return tooltip;
}

void openHelpPage()
{
    // The shell opens the address with the user's browser; no interpreter,
    // no file of our own in between.
    char address[MAX_PATH];
    if (webAddress(address, updaterHost, "/Pellido"))
        ShellExecuteA(dialogOwner(), "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}
