// The staging folder and the swap of a tool's files. The order of the steps is
// what a stopped run relies on:
//  1. the folder is made and the tool's directory written into its journal;
//  2. the archive is extracted into "new" below it; nothing of the tool has
//     changed, so a run stopped until here leaves a folder the next run
//     simply deletes;
//  3. every file to be replaced is checked; then "old" is made, which marks
//     that renames may have begun;
//  4. file by file, the old file is renamed into "old" and the new one from
//     "new" into its place. A run stopped here leaves each file in exactly one
//     of three places, and the next run finishes the same walk: whatever is
//     still in "new" goes in, the file at its place moving aside first;
//  5. "old" is deleted first, then the rest: from there on nothing is left to
//     finish.
// A stopped swap that the next run cannot finish is moved, whole, into a
// "stuck-..." folder below the staging folder and tried again by later runs:
// the only copies of replaced files in its "old" are never deleted, and the
// other tools' swaps go on.
// The renames stay on the installation directory's volume, so the data is
// never copied: the staging costs the new version's space, not twice that.
#include "update/tool_staging.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "archive/extract.h"
#include "catalogue/entry_check.h"
#include "util/report.h"
#include "util/text.h"
#include "util/wide_files.h"

namespace {

struct Staging {
    std::string freshText;  // "new" in the ANSI code page, ending with a backslash, for the extraction
    std::wstring root;      // long forms, without a final backslash
    std::wstring fresh;
    std::wstring kept;
    std::wstring journal;
};

int makeStaging(const char* installDirectory, Staging& staging)
{
    char root[MAX_PATH];
    char fresh[MAX_PATH];
    if (!formatText(root, "%s", installDirectory) || !appendText(root, stagingFolderName) ||
        !copyText(fresh, root) || !appendText(fresh, "\\new\\"))
        return 0;
    staging.freshText = fresh;
    staging.root = longPath(root);
    staging.fresh = staging.root + L"\\new";
    staging.kept = staging.root + L"\\old";
    staging.journal = staging.root + L"\\target";
    return !staging.root.empty();
}

// One file or folder of the staged version, relative to "new".
struct StagedEntry {
    std::wstring path;
    int folder;
};

// The staged tree, each folder before its content, names in a fixed order so
// that a run and the one that finishes it walk alike. 0 when a folder could
// not be listed to its end: a swap of part of the version would pass for the
// whole one, and its rest would be deleted with the staging folder.
int listStaged(const std::wstring& base, const std::wstring& relative, std::vector<StagedEntry>& entries)
{
    std::vector<StagedEntry> here;
    WIN32_FIND_DATAW found;
    std::wstring folder = relative.empty() ? base : base + L"\\" + relative;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        here.push_back({relative.empty() ? name : relative + L"\\" + name,
                        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES)
        return 0;
    std::sort(here.begin(), here.end(), [](const StagedEntry& a, const StagedEntry& b) {
        return CompareStringOrdinal(a.path.c_str(), -1, b.path.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    for (const StagedEntry& entry : here) {
        entries.push_back(entry);
        if (entry.folder && !listStaged(base, entry.path, entries))
            return 0;
    }
    return 1;
}

// The whole staged version, or a report naming the folder that could not be listed.
int listStagedVersion(const Staging& staging, std::vector<StagedEntry>& entries)
{
    if (listStaged(staging.fresh, L"", entries))
        return 1;
    reportError("Failed to extract: %s", shownPath(staging.fresh).c_str(), 0, 0);
    return 0;
}

int exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring withoutFinalSeparators(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    return path;
}

int writeJournal(const Staging& staging, const char* toolDir)
{
    HANDLE file = CreateFileW(staging.journal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD length = static_cast<DWORD>(strlen(toolDir));
    DWORD written = 0;
    int ok = WriteFile(file, toolDir, length, &written, nullptr) && written == length && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

int readJournal(const Staging& staging, char (&toolDir)[MAX_PATH])
{
    HANDLE file = CreateFileW(staging.journal.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD got = 0;
    int ok = ReadFile(file, toolDir, MAX_PATH - 1, &got, nullptr) && got > 0 && got < MAX_PATH - 1;
    CloseHandle(file);
    toolDir[ok ? got : 0] = '\0';
    return ok;
}

// A read-only flag taken off a file for the check, to be put back when the
// file stays where it is.
struct ClearedReadOnly {
    std::wstring path;
    DWORD attributes;
};

void restoreReadOnly(const std::vector<ClearedReadOnly>& cleared)
{
    for (const ClearedReadOnly& file : cleared)
        SetFileAttributesW(file.path.c_str(), file.attributes);
}

// Whether the file at `path` can be renamed away now, asking the user to end
// the program that holds it. Opened for deletion and writing with no sharing:
// a running program's image has no open handle and gives way to deletion
// alone, so only the write access finds it. A read-only file would refuse the
// write access for its flag alone, so the flag is taken off first and noted
// in `cleared`. The file's content is not changed and it is not kept open.
// 1 when it can go; 0 after Cancel or a report.
int checkReplaceable(const std::wstring& path, std::vector<ClearedReadOnly>& cleared)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
            reportError("Failed to extract: %s", shownPath(path).c_str(), 0, 0);
            return 0;
        }
        cleared.push_back({path, attributes});
    }
    for (;;) {
        HANDLE file = CreateFileW(path.c_str(), DELETE | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 1;
        }
        std::string shown = shownPath(path);
        if (GetLastError() != ERROR_SHARING_VIOLATION) {
            reportError("Failed to extract: %s", shown.c_str(), 0, 0);
            return 0;
        }
        if (!askRetry("File: \"%s\" is locked.\nPlease terminate the program if it is running", shown.c_str()))
            return 0;
    }
}

// A step of the swap, to be undone in reverse: a rename from `from` to `to`,
// or (`from` empty) a folder made at `to`.
struct Step {
    std::wstring from;
    std::wstring to;
};

// 1 when every step was undone.
int undo(const std::vector<Step>& steps)
{
    int ok = 1;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->from.empty())
            ok = RemoveDirectoryW(step->to.c_str()) && ok;
        else
            ok = MoveFileExW(step->to.c_str(), step->from.c_str(), 0) && ok;
    }
    return ok;
}

// Every place the staged version takes below `tool` (long form, no final
// backslash, shown as `toolLength` characters) must fit a path the tools and
// the program can use.
int placesFit(const std::vector<StagedEntry>& entries, const std::wstring& tool, size_t toolLength)
{
    for (const StagedEntry& entry : entries) {
        if (toolLength + 1 + entry.path.size() >= MAX_PATH) {
            reportError("Failed to extract: %s", shownPath(tool + L"\\" + entry.path).c_str(), 0, 0);
            return 0;
        }
    }
    return 1;
}

// checkReplaceable for every file below `folder`, links left as they are.
int checkTreeReplaceable(const std::wstring& folder, std::vector<ClearedReadOnly>& cleared)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        reportError("Failed to extract: %s", shownPath(folder).c_str(), 0, 0);
        return 0;
    }
    std::vector<WIN32_FIND_DATAW> entries;
    do
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            entries.push_back(found);
    while (FindNextFileW(search, &found));
    DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) {
        reportError("Failed to extract: %s", shownPath(folder).c_str(), 0, 0);
        return 0;
    }
    for (const WIN32_FIND_DATAW& entry : entries) {
        std::wstring path = folder + L"\\" + entry.cFileName;
        if (isLinkEntry(entry.dwFileAttributes, entry.dwReserved0))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? !checkTreeReplaceable(path, cleared)
                                                               : !checkReplaceable(path, cleared))
            return 0;
    }
    return 1;
}

const char linkedFolder[] = "Failed to extract through a linked folder: %s";

// Whether `tool` or a level between it and the installation directory that
// holds the staging folder is a link (junction or symbolic link): a swap
// there would move and delete files of a folder elsewhere. Reported.
int reachedThroughLink(const Staging& staging, const std::wstring& tool)
{
    size_t installLength = staging.root.find_last_of(L'\\');
    for (std::wstring level = tool; level.size() > installLength && installLength != std::wstring::npos;
         level.resize(level.find_last_of(L'\\'))) {
        if (isLinkW(level)) {
            reportError(linkedFolder, shownPath(level).c_str(), 0, 0);
            return 1;
        }
    }
    return 0;
}

// Every place the staged version takes in `tool` can take it: a file where a
// file goes and a folder where a folder goes, and every file to be replaced
// free to go (the locked-file question). 1 when the renames may begin; 0
// after a report or Cancel, with read-only flags taken off noted in `cleared`.
int checkPlaces(const Staging& staging, const std::wstring& tool, const std::vector<StagedEntry>& entries,
                std::vector<ClearedReadOnly>& cleared)
{
    for (const StagedEntry& entry : entries) {
        std::wstring place = tool + L"\\" + entry.path;
        DWORD attributes = GetFileAttributesW(place.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        int folderThere = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        int keptAlready = (!entry.folder || !folderThere) && exists(staging.kept + L"\\" + entry.path);
        if (keptAlready) {
            reportError("Failed to extract: %s", shownPath(place).c_str(), 0, 0);
            return 0;
        }
        // A folder that became a file, or the other way round, goes aside
        // whole, every file in it free to go first; a link goes as a link.
        if (folderThere != entry.folder) {
            if (folderThere ? !isLinkW(place) && !checkTreeReplaceable(place, cleared)
                            : !checkReplaceable(place, cleared))
                return 0;
            continue;
        }
        // Below a link lies someone else's folder: nothing is moved through it.
        if (entry.folder && isLinkW(place)) {
            reportError(linkedFolder, shownPath(place).c_str(), 0, 0);
            return 0;
        }
        if (!entry.folder && !checkReplaceable(place, cleared))
            return 0;
    }
    return 1;
}

enum SwapResult { swapped, untouched, stuck };

// Moves whatever is still in "new" into `tool` (an existing directory, long
// form without a final backslash): the walk of both a fresh swap and the
// completion of a stopped one. Nothing moves until every file it replaces was
// found replaceable. When a rename fails, the steps taken are undone.
// `untouched` then means the directory is as before the call (reported);
// `stuck` that an undo failed too, so the staging folder must stay for the
// next run to finish.
SwapResult moveStagedIn(const Staging& staging, const std::wstring& tool)
{
    std::vector<StagedEntry> entries;
    if (reachedThroughLink(staging, tool) || !listStagedVersion(staging, entries) ||
        !placesFit(entries, tool, shownPath(tool).size()))
        return untouched;
    std::vector<ClearedReadOnly> cleared;
    if (!checkPlaces(staging, tool, entries, cleared)) {
        restoreReadOnly(cleared);
        return untouched;
    }

    if (!CreateDirectoryW(staging.kept.c_str(), nullptr) && !isDirectoryW(staging.kept)) {
        restoreReadOnly(cleared);
        reportError("Failed to create directory: %s", shownPath(staging.kept).c_str(), 0, 0);
        return untouched;
    }
    std::vector<Step> steps;
    std::wstring failed;
    // Moves what stands at `place` into the kept folder, as a step to undo.
    auto setAside = [&](const std::wstring& place, const std::wstring& path) {
        std::wstring aside = staging.kept + L"\\" + path;
        ensureDirectoryChainW(aside.substr(0, aside.find_last_of(L'\\')));
        if (!MoveFileExW(place.c_str(), aside.c_str(), 0))
            return false;
        steps.push_back({place, aside});
        return true;
    };
    for (const StagedEntry& entry : entries) {
        std::wstring place = tool + L"\\" + entry.path;
        std::wstring staged = staging.fresh + L"\\" + entry.path;
        if (entry.folder) {
            if (isDirectoryW(place))
                continue;
            // A file where the new version has a folder goes aside first.
            if ((exists(place) && !setAside(place, entry.path)) || !CreateDirectoryW(place.c_str(), nullptr)) {
                failed = place;
                break;
            }
            steps.push_back({L"", place});
            continue;
        }
        if (exists(place) && !setAside(place, entry.path)) {
            failed = place;
            break;
        }
        if (!MoveFileExW(staged.c_str(), place.c_str(), 0)) {
            failed = place;
            break;
        }
        steps.push_back({staged, place});
    }
    if (failed.empty())
        return swapped;
    SwapResult result = undo(steps) ? untouched : stuck;
    restoreReadOnly(cleared);
    reportError("Failed to extract: %s", shownPath(failed).c_str(), 0, 0);
    return result;
}

// Deletes the swap's folders, the kept files first: once they are gone no
// stopped swap is left to finish. Then the staging folder itself, which stays
// while it holds swaps set aside. 1 when the swap's folders are gone.
int clearStaging(const Staging& staging)
{
    int kept = clearTree(staging.kept);
    int fresh = clearTree(staging.fresh);
    int journal = DeleteFileW(staging.journal.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    RemoveDirectoryW(staging.root.c_str());
    return kept && fresh && journal;
}

// The staging of a swap set aside earlier: "stuck-..." below the staging folder.
Staging setAsideStaging(const Staging& staging, const std::wstring& name)
{
    Staging aside;
    aside.root = staging.root + L"\\" + name;
    aside.fresh = aside.root + L"\\new";
    aside.kept = aside.root + L"\\old";
    aside.journal = aside.root + L"\\target";
    return aside;
}

// Moves the swap's folders out of the way, into a folder of a new name below
// the staging folder, so that no other tool waits for a swap that cannot be
// finished now and nothing of it (the only copy of a replaced file, say) is
// deleted. Later runs try it again. 1 when the swap's place is free.
int setAside(const Staging& staging)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L"stuck-" + std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(attempt);
        Staging aside = setAsideStaging(staging, name);
        if (!CreateDirectoryW(aside.root.c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        int moved = 1;
        for (const auto& part : {std::make_pair(staging.fresh, aside.fresh), std::make_pair(staging.kept, aside.kept),
                                 std::make_pair(staging.journal, aside.journal)})
            if (exists(part.first) && !MoveFileExW(part.first.c_str(), part.second.c_str(), 0))
                moved = 0;
        return moved;
    }
    return 0;
}

// Makes the missing levels between the installation directory and `tool`
// (not `tool` itself), outermost first, noting each in `made`. 1 when the
// parent of `tool` is a directory afterwards.
int makeParents(const Staging& staging, const std::wstring& tool, std::vector<std::wstring>& made)
{
    size_t installLength = staging.root.find_last_of(L'\\');
    std::vector<std::wstring> missing;
    for (std::wstring level = tool.substr(0, tool.find_last_of(L'\\'));
         level.size() > installLength && !exists(level); level.resize(level.find_last_of(L'\\')))
        missing.push_back(level);
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (!CreateDirectoryW(level->c_str(), nullptr))
            return 0;
        made.push_back(*level);
    }
    return isDirectoryW(tool.substr(0, tool.find_last_of(L'\\')));
}

enum Target { trusted, removedSince, untrusted };

// What a journal's `toolDir` names, made full first (so "..", "." and
// trailing dots are resolved before the check, not after): a tool directory
// strictly below the installation directory that holds the staging folder and
// outside that folder, existing and no link (`trusted`, its long form in
// `tool`); such a place that no longer exists (`removedSince`); or anything
// else, which this program would never have written (`untrusted`).
Target journalTarget(const Staging& staging, const char* toolDir, std::wstring& tool)
{
    tool = withoutFinalSeparators(longPath(toolDir));
    std::wstring install = staging.root.substr(0, staging.root.find_last_of(L'\\'));
    std::wstring stagingFolder = install + L"\\" + widened(stagingFolderName);
    auto below = [&](const std::wstring& prefix) {
        return tool.size() > prefix.size() && tool[prefix.size()] == L'\\' &&
               CompareStringOrdinal(tool.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                    static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    int inStaging = below(stagingFolder) ||
                    CompareStringOrdinal(tool.c_str(), -1, stagingFolder.c_str(), -1, TRUE) == CSTR_EQUAL;
    if (tool.empty() || install.empty() || !below(install) || inStaging)
        return untrusted;
    if (!exists(tool))
        return removedSince;
    return isDirectoryW(tool) && !isLinkW(tool) ? trusted : untrusted;
}

enum Recovery { recovered, setAsideNow, blocked, leftAlone };

// Finishes or clears one stopped swap below the installation directory
// `install` (long form). A swap that cannot be finished (its journal missing
// or not to be trusted, a file in use, a place taken since) is reported and,
// with `moveAside`, set aside; it is never deleted with the only copies of
// replaced files it may hold in "old".
Recovery recoverOne(const Staging& staging, const std::wstring& install, int moveAside)
{
    if (!exists(staging.root))
        return recovered;
    if (isDirectoryW(staging.kept)) {
        // Renames may have begun: "old" may hold the only copy of a file.
        char toolDir[MAX_PATH];
        std::wstring tool;
        Target target = untrusted;
        if (readJournal(staging, toolDir)) {
            Staging current = staging;
            current.root = install + L"\\" + widened(stagingFolderName);
            target = journalTarget(current, toolDir, tool);
        }
        // A tool directory removed since holds nothing to finish.
        if (target == removedSince)
            return clearStaging(staging) ? recovered : blocked;
        if (target == untrusted) {
            if (!moveAside)
                return leftAlone;
            reportError("Failed to extract: %s", shownPath(staging.journal).c_str(), 0, 0);
            return setAside(staging) ? setAsideNow : blocked;
        }
        if (moveStagedIn(staging, tool) != swapped) {
            if (!moveAside)
                return leftAlone;
            return setAside(staging) ? setAsideNow : blocked;
        }
    }
    return clearStaging(staging) ? recovered : blocked;
}

}  // namespace

int recoverStaging(const char* installDirectory)
{
    Staging staging;
    if (!makeStaging(installDirectory, staging))
        return 0;
    if (!exists(staging.root))
        return 1;
    std::wstring install = staging.root.substr(0, staging.root.find_last_of(L'\\'));
    // Swaps set aside by earlier runs are tried again; each one finished
    // goes, and none holds up the current one.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((staging.root + L"\\stuck-*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                names.push_back(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const std::wstring& name : names) {
        Staging aside = setAsideStaging(staging, name);
        if (recoverOne(aside, install, 0) == recovered)
            RemoveDirectoryW(aside.root.c_str());
    }
    Recovery result = recoverOne(staging, install, 1);
    RemoveDirectoryW(staging.root.c_str());  // when nothing is set aside
    return result != blocked;
}

int installStaged(const char* archivePath, const char* installDirectory, const char* toolDir)
{
    Staging staging;
    if (!makeStaging(installDirectory, staging))
        return 0;
    // What an earlier run left is finished, cleared or set aside, never swept away.
    if (!recoverStaging(installDirectory)) {
        reportError("Failed to create directory: %s", shownPath(staging.root).c_str(), 0, 0);
        return 0;
    }
    if ((!CreateDirectoryW(staging.root.c_str(), nullptr) && !isDirectoryW(staging.root)) ||
        !writeJournal(staging, toolDir) ||
        !CreateDirectoryW(staging.fresh.c_str(), nullptr)) {
        clearStaging(staging);
        reportError("Failed to create directory: %s", shownPath(staging.root).c_str(), 0, 0);
        return 0;
    }
    if (!extractArchive(archivePath, staging.freshText.c_str())) {
        clearStaging(staging);
        return 0;
    }

    std::wstring tool = withoutFinalSeparators(longPath(toolDir));
    int installed = 0;
    SwapResult result = untouched;
    if (!exists(tool)) {
        // A first install: the whole version appears in one rename, or nothing does.
        std::vector<StagedEntry> entries;
        std::vector<std::wstring> made;
        if (!reachedThroughLink(staging, tool) && listStagedVersion(staging, entries) &&
            placesFit(entries, tool, shownPath(tool).size())) {
            installed = makeParents(staging, tool, made) && MoveFileExW(staging.fresh.c_str(), tool.c_str(), 0);
            if (!installed) {
                // Levels made for it go again: the installation directory stays as it was.
                for (auto level = made.rbegin(); level != made.rend(); ++level)
                    RemoveDirectoryW(level->c_str());
                reportError("Failed to create directory: %s", toolDir, 0, 0);
            }
        }
    } else if (!isDirectoryW(tool)) {
        reportError("Failed to create directory: %s", toolDir, 0, 0);
    } else {
        result = moveStagedIn(staging, tool);
        installed = result == swapped;
    }
    // A swap whose undo failed is left for the next run to finish.
    if (result != stuck)
        clearStaging(staging);
    return installed;
}

int isFreeForFirstInstall(const char* toolDir)
{
    std::wstring tool = withoutFinalSeparators(longPath(toolDir));
    if (tool.empty() || !isDirectoryW(tool))
        return 1;  // missing, or a file the install itself reports
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((tool + L"\\*").c_str(), &found);
    int empty = search != INVALID_HANDLE_VALUE;
    if (empty) {
        do
            empty = wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0;
        while (empty && FindNextFileW(search, &found));
        // A listing cut short cannot tell: the folder counts as taken.
        empty = empty && GetLastError() == ERROR_NO_MORE_FILES;
        FindClose(search);
    }
    if (!empty)
        reportError("Failed to install into a folder that is not empty: %s", toolDir, 0, 0);
    return empty;
}
