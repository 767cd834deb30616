// Extraction of a whole archive on top of the archive layer.
#include "archive/extract.h"

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include "archive/archive_reader.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"

namespace {

// The path an entry name resolves to below the destination, in one spelling:
// components split at either separator, empty and "." ones dropped, the
// trailing dots and blanks that the system trims removed, letters upper case.
std::string resolvedName(const char* name)
{
    std::string resolved;
    for (const char* part = name; *part;) {
        size_t length = strcspn(part, "/\\");
        size_t kept = length;
        while (kept > 0 && (part[kept - 1] == '.' || part[kept - 1] == ' '))
            --kept;
        if (kept > 0) {
            if (!resolved.empty())
                resolved += '\\';
            resolved.append(part, kept);
        }
        part += length;
        if (*part)
            ++part;
    }
    if (!resolved.empty())
        CharUpperBuffA(&resolved[0], static_cast<DWORD>(resolved.size()));
    return resolved;
}

// Writes one entry below `destination`; 1 when it is on disk. Two entries that
// land on the same path make the archive fail at the second: which of the two
// a reader of the archive takes for the file is anybody's guess, so neither is
// trusted.
int extractEntry(ArchiveHandle* archive, int index, const char* archivePath, const char* destination,
                 std::set<std::string>& written)
{
    ArchiveItem item;
    if (readArchiveItem(archive, index, &item) != archiveOk) {
        // Nothing of this entry is written: no file is created or truncated.
        reportError("Failed to read zip file: %s", archivePath, 0, 0);
        return 0;
    }
    // The name is used exactly as stored; the platform takes slashes too. A
    // name too long for the buffer was cut by the reader and cannot fit here.
    // A name that leads out of the destination or names a device is never
    // opened: "aux.txt" would write the entry to a serial port.
    char target[MAX_PATH];
    int fits = copyText(target, destination) && appendText(target, item.name);
    if (!fits || !staysInsideFolder(item.name) || !written.insert(resolvedName(item.name)).second) {
        reportError("Failed to extract: %s", target, 0, 0);
        return 0;
    }
    if (fileExists(target))
        SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);  // earlier read-only/hidden/system files

    for (;;) {
        int result = extractArchiveItem(archive, index, target);
        if (result == archiveOk)
            return 1;
        if (result != archiveCreateFailed || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        if (!reportError("File: \"%s\" is locked.\nPlease terminate the program if it is running", target, 0, 1))
            return 0;
    }
    reportError("Failed to extract: %s", target, 0, 0);
    return 0;
}

}  // namespace

int extractArchive(const char* archivePath, const char* destination)
{
    ArchiveHandle* archive = openArchive(archivePath);
    // Entries that share their compressed bytes would expand far beyond the
    // archive's size; such an archive is refused before anything is written.
    if (!archive || archiveEntriesOverlap(archive)) {
        if (archive)
            closeArchive(archive);
        reportError("Failed to read zip file: %s", archivePath, 0, 0);
        return 0;
    }
    ArchiveItem count;
    readArchiveItem(archive, -1, &count);
    int ok = 1;
    std::set<std::string> written;
    for (int index = 0; ok && index < count.index; ++index)
        ok = extractEntry(archive, index, archivePath, destination, written);
    closeArchive(archive);
    return ok;
}
