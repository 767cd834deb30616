// The program selection dialog: one row of three check boxes per catalogue
// entry, the rows without an entry removed and the dialog shrunk to fit; a
// catalogue longer than the rows scrolls through them.
#include "ui/selection_dialog.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/menu_entries.h"
#include "program/run_state.h"
#include "resource.h"
#include "shell/shortcuts.h"
#include "ui/progress_window.h"
#include "ui/selection_layout.h"
#include "ui/window_look.h"
#include "util/text.h"

namespace {

// Row i holds the boxes firstProgramBox + 3i (program), + 1 (autostart) and
// + 2 (Quick Launch); the template has as many rows as it has such ids.
const int rowStep = 3;

// The open dialog's entries and their ticks. With more entries than rows the
// rows show the entries from `first` on, and the scroll bar moves them; the
// ticks of the entries out of view wait here until they come back or OK.
struct Selection {
    std::vector<ProgramEntry*> entries;
    std::vector<RowTicks> ticks;
    std::vector<HWND> tooltips;  // one per row, its text the shown entry's tip
    int rows = 0;                // rows that show an entry
    int first = 0;
};
Selection selection;  // the one modal dialog's; main thread only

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

int programBox(int row) { return IDC_FIRST_PROGRAM_BOX + rowStep * row; }

// `name` as a control shows it: a "&" would underline the next letter and
// make it a shortcut key, so it is doubled.
std::string shownName(const char* name)
{
    std::string shown;
    for (const char* c = name; *c; ++c) {
        shown += *c;
        if (*c == '&')
            shown += '&';
    }
    return shown;
}

// The tooltip's text for `control`; `text` null for none.
void setTipText(HWND tooltip, HWND control, const char* text)
{
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = control;
    tool.lpszText = const_cast<char*>(text);
    SendMessageA(tooltip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

// Shows the entries from selection.first on in the rows. The Autostart and
// Quick Launch boxes carry a text naming their tool, which a screen reader
// reads; the boxes are too narrow to show it, the column headings do that.
void showRows(HWND dialog)
{
    for (int row = 0; row < selection.rows; ++row) {
        size_t index = static_cast<size_t>(selection.first + row);
        const ProgramEntry& entry = *selection.entries[index];
        const RowTicks& ticks = selection.ticks[index];
        std::string name = shownName(entry.name);
        SetDlgItemTextA(dialog, programBox(row), name.c_str());
        SetDlgItemTextA(dialog, programBox(row) + 1, ("Start " + name + " at login").c_str());
        SetDlgItemTextA(dialog, programBox(row) + 2, ("Add " + name + " to Quick Launch").c_str());
        if (selection.entries.size() > static_cast<size_t>(selection.rows))
            setTipText(selection.tooltips[static_cast<size_t>(row)], GetDlgItem(dialog, programBox(row)), entry.tip);
        setTick(dialog, programBox(row), ticks.program);
        setTick(dialog, programBox(row) + 1, ticks.autostart);
        setTick(dialog, programBox(row) + 2, ticks.quicklaunch);
    }
}

// Keeps the rows' ticks for their entries.
void keepRows(HWND dialog)
{
    for (int row = 0; row < selection.rows; ++row)
        selection.ticks[static_cast<size_t>(selection.first + row)] =
            RowTicks{ticked(dialog, programBox(row)), ticked(dialog, programBox(row) + 1),
                     ticked(dialog, programBox(row) + 2)};
}

// Gives each entry its opening ticks and each row, from the first, an entry;
// returns the program-box id of the first row left without an entry.
int fillRows(HWND dialog)
{
    selection = Selection();
    for (ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        selection.entries.push_back(entry);
        selection.ticks.push_back(openingTicks(*entry));
    }
    int id = IDC_FIRST_PROGRAM_BOX;
    for (size_t index = 0; index < selection.entries.size() && GetDlgItem(dialog, id); ++index, id += rowStep) {
        selection.tooltips.push_back(addTooltip(GetDlgItem(dialog, id), selection.entries[index]->tip));
        ++selection.rows;
    }
    showRows(dialog);
    return id;
}

// Beyond the rows, the scroll bar beside them moves the entries through them.
void offerScrolling(HWND dialog)
{
    int count = static_cast<int>(selection.entries.size());
    if (count <= selection.rows)
        return;
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, count - 1,
                       static_cast<UINT>(selection.rows), 0, 0};
    HWND bar = GetDlgItem(dialog, IDC_ROW_SCROLL);
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    ShowWindow(bar, SW_SHOWNA);
}

void scrollTo(HWND dialog, int first)
{
    if (first == selection.first)
        return;
    keepRows(dialog);
    selection.first = first;
    showRows(dialog);
    SetScrollPos(GetDlgItem(dialog, IDC_ROW_SCROLL), SB_CTL, first, TRUE);
}

void scroll(HWND dialog, int code)
{
    SCROLLINFO info = {sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(GetDlgItem(dialog, IDC_ROW_SCROLL), SB_CTL, &info);
    scrollTo(dialog, scrolledFirst(selection.first, code, info.nTrackPos, selection.rows,
                                   static_cast<int>(selection.entries.size())));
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
    offerScrolling(dialog);
    closeGap(dialog, removeRows(dialog, firstUnused, rowPitch));
    setTick(dialog, IDC_LOGIN_CHECK, shortcutExists(ShortcutKind::AutoStart, "Pellido Check for updates"));
    centerWindow(dialog);
}

// Copies every entry's ticks into the entry.
void readRows(HWND dialog)
{
    keepRows(dialog);
    for (size_t index = 0; index < selection.entries.size(); ++index)
        applyRowTicks(*selection.entries[index], selection.ticks[index]);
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
        // The tab order runs from the rows down to the buttons; the focus
        // starts on OK all the same, so Enter or Space confirms at once.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    }
    if (message == WM_VSCROLL) {
        scroll(dialog, LOWORD(wParam));
        return TRUE;
    }
    if (message == WM_MOUSEWHEEL) {
        // Three entries per notch, as lists scroll.
        int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        scrollTo(dialog, scrolledFirst(selection.first - 3 * notches, SB_ENDSCROLL, 0, selection.rows,
                                       static_cast<int>(selection.entries.size())));
        return TRUE;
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
        openHelpPage(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

HWND addTooltip(HWND control, const char* text)
{
    loadCommonControls();
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr,
                                   nullptr, nullptr);
    SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The manifest asks for version 6 of the common controls, but a system
    // that gives version 5 refuses a TOOLINFOA with the reserved pointer at
    // its end; the size without it is accepted by both versions.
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
