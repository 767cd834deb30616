// The installation directory's own files and folders: each one's name, spelled
// here once, for the code that makes it and for the uninstall, which removes
// only what the program put there and so must know every one of them.
#pragma once

#include <cstddef>

enum class InstallFile {
    program,              // the installed executable
    catalogue,            // the catalogue of tools
    catalogueSignature,   // its signature, when one was laid beside it
    incomingCatalogue,    // a catalogue on its way in, renamed over the installed one
    download,             // a tool's archive while it is downloaded and extracted
    selfUpdateNew,        // a newer executable while it is downloaded and checked
    selfUpdateOld,        // the replaced executable, until the next run deletes it
    helpShortcut,         // the help page's internet shortcut of earlier versions
    log,                  // the log of the runs
    lock,                 // the run lock, deleted by the system with its last handle
    staging,              // the folder a tool's new version is staged in
    removalBatch,         // the uninstall's batch file, which removes the rest
};

// How the uninstall removes an entry of the table.
enum class Removal {
    deleted,      // a file the uninstall deletes
    treeRemoved,  // a folder the uninstall removes with all it holds
    handedOver,   // the running program and the batch file: the interpreter deletes them
    byItself,     // goes when the last run's process ends
};

struct InstallFileEntry {
    InstallFile file;
    const char* name;
    Removal removal;
};

// Every entry, one per InstallFile.
extern const InstallFileEntry installFiles[];
extern const size_t installFileCount;

// The name of `file` inside the installation directory.
const char* installFileName(InstallFile file);

// `directory` (ending with a backslash) followed by the name of `file`, into
// `path` of `size` bytes. 0 when it does not fit (then `path` is empty).
int installFilePath(char* path, size_t size, const char* directory, InstallFile file);

template <size_t N>
int installFilePath(char (&path)[N], const char* directory, InstallFile file)
{
    return installFilePath(path, N, directory, file);
}
