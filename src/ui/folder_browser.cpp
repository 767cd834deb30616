// The folder browser, started at a given directory, with the selected path as
// its status text.
#include "ui/folder_browser.h"

#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>

#include "ui/window_look.h"
#include "util/text.h"

namespace {

int CALLBACK browserCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        centerWindow(browser);
        char start[MAX_PATH];
        int fits = copyText(start, reinterpret_cast<const char*>(data));
        size_t length = strlen(start);
        if (fits && (length == 0 || start[length - 1] != '\\'))
            fits = appendText(start, "\\");
        // A cut path would select some other folder; then the browser starts at its default.
        if (fits)
            SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start));
    } else if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path))
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

}  // namespace

const char* browseForFolder(HWND owner, const char* initialDir, const char* title)
{
    static char chosen[MAX_PATH];
    chosen[0] = '\0';
    // The resizable browser with its edit box needs OLE on this thread; one
    // made here is not left behind.
    HRESULT oleInit = OleInitialize(nullptr);
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator))) {
        BROWSEINFOA info = {};
        info.hwndOwner = owner;
        info.lpszTitle = title;
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
        info.lpfn = &browserCallback;
        info.lParam = reinterpret_cast<LPARAM>(initialDir);
        LPITEMIDLIST item = SHBrowseForFolderA(&info);
        if (item) {
            if (!SHGetPathFromIDListA(item, chosen))
                chosen[0] = '\0';
            allocator->Free(item);
        }
        allocator->Release();
    }
    if (SUCCEEDED(oleInit))
        OleUninitialize();
    return chosen;
}
