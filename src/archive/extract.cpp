// Extraction of a whole archive on top of the archive layer.
#include "archive/extract.h"

#include <windows.h>

#include <set>
#include <string>

#include "archive/archive_reader.h"
#include "archive/entry_name.h"
#include "archive/extract_item.h"
#include "util/report.h"
#include "util/wide_files.h"

namespace {

// Writes one entry below `base` (the destination's long form, ending with a
// backslash); 1 when it is on disk. Two entries that land on the same path
// make the archive fail at the second: which of the two a reader of the
// archive takes for the file is anybody's guess, so neither is trusted. The
// names are compared in the spelling the system keeps, letter case aside, and
// the disk has the last word: a file that exists already in the empty
// destination (a short 8.3 name of an earlier entry) fails the same way.
int extractEntry(ArchiveHandle* archive, int index, const char* archivePath, const std::wstring& base,
                 std::set<std::wstring>& written)
{
    ArchiveItem item;
    if (readArchiveItem(archive, index, &item) != archiveOk) {
        // Nothing of this entry is written: no file is created or truncated.
        reportError("Failed to read zip file: %s", archivePath, 0, 0);
        return 0;
    }
    std::wstring relative;
    int named = item.decodedName[0] && entryPath(item.decodedName, relative);
    std::wstring target = base + relative;
    std::wstring key = relative;
    if (!key.empty())
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    int isFolder = (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (named && relative.empty() && isFolder)
        return 1;  // the destination itself
    // A name that leads out of the destination or names a device is never
    // opened: "aux.txt" would write the entry to a serial port.
    if (!named || relative.empty() || !written.insert(key).second ||
        extractArchiveItem(archive, index, target.c_str()) != archiveOk) {
        // The name as the archive means it where it decodes; else as stored.
        std::string shown = item.decodedName[0] ? shownPath(base + item.decodedName) : shownPath(base) + item.name;
        reportError("Failed to extract: %s", shown.c_str(), 0, 0);
        return 0;
    }
    return 1;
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
    std::wstring base = longPath(destination);
    int ok = !base.empty();
    if (!ok)
        reportError("Failed to extract: %s", destination, 0, 0);
    if (ok && base.back() != L'\\')
        base += L'\\';
    std::set<std::wstring> written;
    for (int index = 0; ok && index < count.index; ++index)
        ok = extractEntry(archive, index, archivePath, base, written);
    closeArchive(archive);
    return ok;
}
