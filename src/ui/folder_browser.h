// The system's folder browser.
#pragma once

#include <windows.h>

// Shows the browser owned by `owner`, starting at `initialDir`, and returns the
// chosen file-system directory in a static 260-byte buffer that the next call
// overwrites; empty text when nothing was chosen.
const char* browseForFolder(HWND owner, const char* initialDir, const char* title);
