// Points the shell-folder values that shortcuts are resolved from at scratch
// directories for the length of one test, and puts the real values back.
// Tests that use it hold the CTest resource lock "shell_folders".
#pragma once

#include <string>

// Sets the user's "Programs", "Startup" and "AppData" and all users' "Common
// Programs" to REG_EXPAND_SZ texts "%PELLIDO_SCRATCH%\<Programs|Startup|AppData|
// CommonPrograms>", with PELLIDO_SCRATCH set in this process to `scratchDir`
// (without its final backslash), so every lookup also exercises the expansion.
// The previous values are kept for restoreShellFolders.
void redirectShellFolders(const std::string& scratchDir);

// Overwrites (or with null deletes) one redirected value: "Programs", "Startup",
// "AppData" or "Common Programs".
void setShellFolder(const char* valueName, const char* text);

// Restores every value that redirectShellFolders changed, type and bytes.
void restoreShellFolders();
