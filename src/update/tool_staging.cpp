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
// Before "old" is made, the staged version's entries are written into "list":
// once files have moved, "new" no longer tells which files in the tool came
// from it. With that list the next run can take a stopped swap either way,
// file by file: forward, whatever is still in "new" going in; or, when that
// cannot be done (a file in use, a Cancel), back, every file of the new
// version returning to "new" and every file in "old" to its place. A file
// made again at a place whose old file was already aside (a tool that
// recreates its settings) is neither version's: it alone is moved aside,
// beside its place under a new name, and kept. Only a swap that can go
// neither way, or whose journal cannot be trusted, is moved whole into a
// "stuck-..." folder below the staging folder: the only copies of replaced
// files in its "old" are never deleted, and the other tools' swaps go on.
// Later runs try it again without a box, noting it in the log; once a newer
// version of its tool is in place, whole, it is dropped.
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
#include "program/install_files.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"
#include "util/wide_files.h"

namespace {

struct Staging {
    std::string freshText;  // "new" in the ANSI code page, ending with a backslash, for the extraction
    std::wstring install;   // long forms, without a final backslash
    std::wstring root;
    std::wstring fresh;
    std::wstring kept;
    std::wstring journal;
    std::wstring list;
    // A swap set aside by an earlier run and tried again: it was reported
    // then, so now it asks nothing and shows no box.
    int quiet = 0;
};

// Reports a failure of the swap at `path`, unless the swap is tried quietly.
void complain(const Staging& staging, const char* format, const std::wstring& path)
{
    if (!staging.quiet)
        reportError(format, shownPath(path).c_str(), 0, 0);
}

int makeStaging(const char* installDirectory, Staging& staging)
{
    char root[MAX_PATH];
    char fresh[MAX_PATH];
    if (!installFilePath(root, installDirectory, InstallFile::staging) ||
        !copyText(fresh, root) || !appendText(fresh, "\\new\\"))
        return 0;
    staging.freshText = fresh;
    staging.root = longPath(root);
    staging.install = staging.root.substr(0, staging.root.find_last_of(L'\\'));
    staging.fresh = staging.root + L"\\new";
    staging.kept = staging.root + L"\\old";
    staging.journal = staging.root + L"\\target";
    staging.list = staging.root + L"\\list";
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
    complain(staging, "Failed to extract: %s", staging.fresh);
    return 0;
}

int exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

// Records the staged version's entries in "list", one a line ('d' for a
// folder, 'f' for a file, then the path below "new"), written through before
// the renames begin.
int writeList(const Staging& staging, const std::vector<StagedEntry>& entries)
{
    std::wstring text;
    for (const StagedEntry& entry : entries)
        text += (entry.folder ? L"d" : L"f") + entry.path + L"\n";
    HANDLE file = CreateFileW(staging.list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD length = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD written = 0;
    int ok = WriteFile(file, text.data(), length, &written, nullptr) && written == length && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

// The entries "list" records, in the order of the walk. 0 when there is no
// list (a swap of an earlier version of the program, or one stopped before
// its renames) or it is damaged: a path that would leave the tool's folder
// is never trusted.
int readList(const Staging& staging, std::vector<StagedEntry>& entries)
{
    HANDLE file = CreateFileW(staging.list.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size;
    int ok = GetFileSizeEx(file, &size) && size.QuadPart % sizeof(wchar_t) == 0 && size.QuadPart < (64 << 20);
    std::wstring text(ok ? static_cast<size_t>(size.QuadPart) / sizeof(wchar_t) : 0, L'\0');
    DWORD got = 0;
    ok = ok && (text.empty() || (ReadFile(file, &text[0], static_cast<DWORD>(size.QuadPart), &got, nullptr) &&
                                 got == size.QuadPart));
    CloseHandle(file);
    for (size_t start = 0; ok && start < text.size();) {
        size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        std::wstring path = line.size() > 1 ? line.substr(1) : std::wstring();
        ok = end != std::wstring::npos && (line[0] == L'd' || line[0] == L'f') && !path.empty() &&
             staysInsideFolderW(path.c_str());
        if (ok)
            entries.push_back({path, line[0] == L'd'});
        start = end + 1;
    }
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
// A swap tried quietly asks nothing: a file in use fails it at once. 1 when
// it can go; 0 after Cancel or a report.
int checkReplaceable(const Staging& staging, const std::wstring& path, std::vector<ClearedReadOnly>& cleared)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
            complain(staging, "Failed to extract: %s", path);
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
        if (GetLastError() != ERROR_SHARING_VIOLATION || staging.quiet) {
            complain(staging, "Failed to extract: %s", path);
            return 0;
        }
        if (!askRetry("File: \"%s\" is locked.\nPlease terminate the program if it is running", shown.c_str()))
            return 0;
    }
}

// A step of the swap, to be undone in reverse.
enum StepKind { renamed, folderMade, folderRemoved };
struct Step {
    StepKind kind;
    std::wstring from;  // where a renamed entry was
    std::wstring to;    // where it went; the folder made or removed
};

// 1 when every step was undone.
int undo(const std::vector<Step>& steps)
{
    int ok = 1;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->kind == folderMade)
            ok = RemoveDirectoryW(step->to.c_str()) && ok;
        else if (step->kind == folderRemoved)
            ok = CreateDirectoryW(step->to.c_str(), nullptr) && ok;
        else
            ok = MoveFileExW(step->to.c_str(), step->from.c_str(), 0) && ok;
    }
    return ok;
}

// Moves what stands at `place`, neither version's, beside it under a name
// nothing holds ("settings.ini.recovered", then "...recovered-2" and on), so
// it is kept where its owner finds it; noted in `steps`. 0 when it stays.
int moveOccupantAside(const std::wstring& place, std::vector<Step>& steps)
{
    for (int number = 1; number < 100; ++number) {
        std::wstring aside = place + L".recovered" + (number > 1 ? L"-" + std::to_wstring(number) : L"");
        if (MoveFileExW(place.c_str(), aside.c_str(), 0)) {
            steps.push_back({renamed, place, aside});
            logPrint("Kept as %s\r\n", shownPath(aside).c_str());
            return 1;
        }
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return 0;
    }
    return 0;
}

// Every place the staged version takes below `tool` (long form, no final
// backslash, shown as `toolLength` characters) must fit a path the tools and
// the program can use.
int placesFit(const Staging& staging, const std::vector<StagedEntry>& entries, const std::wstring& tool,
              size_t toolLength)
{
    for (const StagedEntry& entry : entries) {
        if (toolLength + 1 + entry.path.size() >= MAX_PATH) {
            complain(staging, "Failed to extract: %s", tool + L"\\" + entry.path);
            return 0;
        }
    }
    return 1;
}

// checkReplaceable for every file below `folder`, links left as they are.
int checkTreeReplaceable(const Staging& staging, const std::wstring& folder, std::vector<ClearedReadOnly>& cleared)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        complain(staging, "Failed to extract: %s", folder);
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
        complain(staging, "Failed to extract: %s", folder);
        return 0;
    }
    for (const WIN32_FIND_DATAW& entry : entries) {
        std::wstring path = folder + L"\\" + entry.cFileName;
        if (isLinkEntry(entry.dwFileAttributes, entry.dwReserved0))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? !checkTreeReplaceable(staging, path, cleared)
                                                               : !checkReplaceable(staging, path, cleared))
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
    size_t installLength = staging.install.size();
    for (std::wstring level = tool; level.size() > installLength && level.find(L'\\') != std::wstring::npos;
         level.resize(level.find_last_of(L'\\'))) {
        if (isLinkW(level)) {
            complain(staging, linkedFolder, level);
            return 1;
        }
    }
    return 0;
}

// Every place the staged version takes in `tool` can take it: a file where a
// file goes and a folder where a folder goes, and every file to be replaced
// free to go (the locked-file question). A place whose old entry is already
// in "old" holds one made again since, which goes aside whole and so is
// checked like a folder that becomes a file. 1 when the renames may begin; 0
// after a report or Cancel, with read-only flags taken off noted in
// `cleared`.
int checkPlaces(const Staging& staging, const std::wstring& tool, const std::vector<StagedEntry>& entries,
                std::vector<ClearedReadOnly>& cleared)
{
    for (const StagedEntry& entry : entries) {
        std::wstring place = tool + L"\\" + entry.path;
        DWORD attributes = GetFileAttributesW(place.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        int folderThere = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        int madeAgain = (!entry.folder || !folderThere) && exists(staging.kept + L"\\" + entry.path);
        // A folder that became a file, or the other way round, and a place
        // taken again, go aside whole, every file in them free to go first;
        // a link goes as a link.
        if (folderThere != entry.folder || madeAgain) {
            if (folderThere ? !isLinkW(place) && !checkTreeReplaceable(staging, place, cleared)
                            : !checkReplaceable(staging, place, cleared))
                return 0;
            continue;
        }
        // Below a link lies someone else's folder: nothing is moved through it.
        if (entry.folder && isLinkW(place)) {
            complain(staging, linkedFolder, place);
            return 0;
        }
        if (!entry.folder && !checkReplaceable(staging, place, cleared))
            return 0;
    }
    return 1;
}

enum SwapResult { swapped, untouched, stuck };

// Moves whatever is still in "new" into `tool` (an existing directory, long
// form without a final backslash): the walk of both a fresh swap and the
// forward completion of a stopped one. Nothing moves until every file it
// replaces was found replaceable. When a rename fails, the steps taken are
// undone. `untouched` then means the directory is as before the call
// (reported); `stuck` that an undo failed too.
SwapResult moveStagedIn(const Staging& staging, const std::wstring& tool)
{
    std::vector<StagedEntry> entries;
    if (reachedThroughLink(staging, tool) || !listStagedVersion(staging, entries) ||
        !placesFit(staging, entries, tool, shownPath(tool).size()))
        return untouched;
    std::vector<ClearedReadOnly> cleared;
    if (!checkPlaces(staging, tool, entries, cleared)) {
        restoreReadOnly(cleared);
        return untouched;
    }

    // A fresh swap records its version before the first rename; a stopped
    // one keeps the list it recorded then, which "new" no longer matches.
    int fresh = !isDirectoryW(staging.kept);
    if ((fresh && !writeList(staging, entries)) ||
        (!CreateDirectoryW(staging.kept.c_str(), nullptr) && !isDirectoryW(staging.kept))) {
        restoreReadOnly(cleared);
        complain(staging, "Failed to create directory: %s", staging.kept);
        return untouched;
    }
    std::vector<Step> steps;
    std::wstring failed;
    // Moves what stands at `place` out of the way: the old version's entry
    // into "old", one made again since beside its place.
    auto clearPlace = [&](const std::wstring& place, const std::wstring& path) {
        std::wstring aside = staging.kept + L"\\" + path;
        if (exists(aside))
            return moveOccupantAside(place, steps) != 0;
        ensureDirectoryChainW(aside.substr(0, aside.find_last_of(L'\\')));
        if (!MoveFileExW(place.c_str(), aside.c_str(), 0))
            return false;
        steps.push_back({renamed, place, aside});
        return true;
    };
    for (const StagedEntry& entry : entries) {
        std::wstring place = tool + L"\\" + entry.path;
        std::wstring staged = staging.fresh + L"\\" + entry.path;
        if (entry.folder) {
            if (isDirectoryW(place))
                continue;
            // A file where the new version has a folder goes aside first.
            if ((exists(place) && !clearPlace(place, entry.path)) || !CreateDirectoryW(place.c_str(), nullptr)) {
                failed = place;
                break;
            }
            steps.push_back({folderMade, L"", place});
            continue;
        }
        if (exists(place) && !clearPlace(place, entry.path)) {
            failed = place;
            break;
        }
        if (!MoveFileExW(staged.c_str(), place.c_str(), 0)) {
            failed = place;
            break;
        }
        steps.push_back({renamed, staged, place});
    }
    if (failed.empty())
        return swapped;
    SwapResult result = undo(steps) ? untouched : stuck;
    restoreReadOnly(cleared);
    complain(staging, "Failed to extract: %s", failed);
    return result;
}

// Takes a stopped swap back, the reverse of moveStagedIn: every file of the
// new version (`version`, as "list" recorded it) that is in `tool` returns
// to "new", a folder the swap made where the old version had a file goes,
// whatever was made again since at an old file's place is moved aside
// beside it, and then everything in "old" returns to its place. A folder the
// new version brought stays, empty: the old version may have had it too.
// Nothing is asked and nothing reported (the way forward has said why it
// failed): a file that will not move ends the attempt, and the steps taken
// are undone. `swapped` when the tool is its old version again and "old"
// holds no file; `stuck` when the undo failed too.
SwapResult moveOldBack(const Staging& staging, const std::wstring& tool, const std::vector<StagedEntry>& version)
{
    if (reachedThroughLink(staging, tool))
        return untouched;
    std::vector<Step> steps;
    int ok = 1;
    for (auto entry = version.rbegin(); ok && entry != version.rend(); ++entry) {
        std::wstring place = tool + L"\\" + entry->path;
        std::wstring staged = staging.fresh + L"\\" + entry->path;
        int oldOne = exists(staging.kept + L"\\" + entry->path);
        DWORD attributes = GetFileAttributesW(place.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        int folderThere = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (entry->folder) {
            // A folder the swap made where the old version had a file: it
            // goes if it is empty now, else aside with what was put into it.
            if (!folderThere || !oldOne)
                continue;
            if (!isLinkW(place) && RemoveDirectoryW(place.c_str()))
                steps.push_back({folderRemoved, L"", place});
            else
                ok = moveOccupantAside(place, steps);
        } else if (!exists(staged) && !folderThere) {
            // The new version's file, moved in before the stop.
            ok = MoveFileExW(place.c_str(), staged.c_str(), 0);
            if (ok)
                steps.push_back({renamed, place, staged});
        } else if (oldOne) {
            // Made again since the old file went aside.
            ok = moveOccupantAside(place, steps);
        }
        // Else made since at a place the old version left free: it stays.
    }
    std::vector<StagedEntry> kept;
    ok = ok && listStaged(staging.kept, L"", kept);
    std::wstring wholeFolder;  // a folder of "old" moved back whole, its content with it
    for (const StagedEntry& entry : kept) {
        if (!ok)
            break;
        if (!wholeFolder.empty() && entry.path.compare(0, wholeFolder.size() + 1, wholeFolder + L"\\") == 0)
            continue;
        std::wstring place = tool + L"\\" + entry.path;
        std::wstring old = staging.kept + L"\\" + entry.path;
        // A folder of "old" whose place is a folder only holds the way to
        // the files set aside below it.
        if (entry.folder && isDirectoryW(place) && !isLinkW(place))
            continue;
        ok = !exists(place) && MoveFileExW(old.c_str(), place.c_str(), 0);
        if (ok)
            steps.push_back({renamed, old, place});
        if (ok && entry.folder)
            wholeFolder = entry.path;
    }
    if (ok)
        return swapped;
    return undo(steps) ? untouched : stuck;
}

// Deletes the swap's folders, the kept files first: once they are gone no
// stopped swap is left to finish. Then the staging folder itself, which stays
// while it holds swaps set aside. 1 when the swap's folders are gone.
int clearStaging(const Staging& staging)
{
    // While "old" stays, so does the rest: the swap is still to be finished.
    if (!clearTree(staging.kept))
        return 0;
    int fresh = clearTree(staging.fresh);
    int journal = DeleteFileW(staging.journal.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    int list = DeleteFileW(staging.list.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    RemoveDirectoryW(staging.root.c_str());
    return fresh && journal && list;
}

const wchar_t setAsidePrefix[] = L"stuck-";

// The staging of a swap set aside earlier: "stuck-..." below the staging
// folder, tried again quietly.
Staging setAsideStaging(const Staging& staging, const std::wstring& name)
{
    Staging aside;
    aside.install = staging.install;
    aside.root = staging.root + L"\\" + name;
    aside.fresh = aside.root + L"\\new";
    aside.kept = aside.root + L"\\old";
    aside.journal = aside.root + L"\\target";
    aside.list = aside.root + L"\\list";
    aside.quiet = 1;
    return aside;
}

// The names of the swaps set aside below the staging folder.
std::vector<std::wstring> setAsideNames(const Staging& staging)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((staging.root + L"\\" + setAsidePrefix + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                names.push_back(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return names;
}

// Moves the swap's folders out of the way, into a folder of a new name below
// the staging folder, so that no other tool waits for a swap that cannot be
// finished now and nothing of it (the only copy of a replaced file, say) is
// deleted. Later runs try it again. 1 when the swap's place is free.
int setAside(const Staging& staging)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = setAsidePrefix + std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(attempt);
        Staging aside = setAsideStaging(staging, name);
        if (!CreateDirectoryW(aside.root.c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        int moved = 1;
        for (const auto& part : {std::make_pair(staging.fresh, aside.fresh), std::make_pair(staging.kept, aside.kept),
                                 std::make_pair(staging.journal, aside.journal),
                                 std::make_pair(staging.list, aside.list)})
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
    size_t installLength = staging.install.size();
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
    const std::wstring& install = staging.install;
    std::wstring stagingFolder = install + L"\\" + widened(installFileName(InstallFile::staging));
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

enum Recovery { recovered, leftAlone };

// Finishes one stopped swap: forward when it can, else back; a tool directory removed
// since holds nothing to finish. `recovered` when the swap's folders are
// gone. A swap that can go neither way, or whose journal cannot be trusted,
// is `leftAlone` (reported unless tried quietly), never deleted with the
// only copies of replaced files that its "old" may hold.
Recovery finishOne(const Staging& staging)
{
    if (!exists(staging.root))
        return recovered;
    if (isDirectoryW(staging.kept)) {
        // Renames may have begun: "old" may hold the only copy of a file.
        char toolDir[MAX_PATH];
        std::wstring tool;
        Target target = untrusted;
        if (readJournal(staging, toolDir))
            target = journalTarget(staging, toolDir, tool);
        if (target == untrusted) {
            complain(staging, "Failed to extract: %s", staging.journal);
            return leftAlone;
        }
        if (target == trusted) {
            SwapResult forward = moveStagedIn(staging, tool);
            std::vector<StagedEntry> version;
            if (forward == stuck ||
                (forward == untouched &&
                 (!readList(staging, version) || moveOldBack(staging, tool, version) != swapped)))
                return leftAlone;
        }
    }
    return clearStaging(staging) ? recovered : leftAlone;
}

// Makes the staging folder's own swap place free: what an earlier run left
// there is finished, taken back, or set aside. 1 when it is free.
int recoverCurrent(const Staging& staging)
{
    return finishOne(staging) == recovered || setAside(staging);
}

// Whether `a` and `b` name one place (long forms, case ignored).
int samePlace(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Drops the swaps set aside for `tool` once a newer version of it is in
// place, whole: finishing one later would mix its older files into it, and
// its "old" holds nothing but files of a version now replaced twice.
void dropSetAsideFor(const Staging& staging, const std::wstring& tool)
{
    for (const std::wstring& name : setAsideNames(staging)) {
        Staging aside = setAsideStaging(staging, name);
        char toolDir[MAX_PATH];
        std::wstring target;
        if (readJournal(aside, toolDir) && journalTarget(aside, toolDir, target) == trusted &&
            samePlace(target, tool) && clearStaging(aside))
            RemoveDirectoryW(aside.root.c_str());
    }
    RemoveDirectoryW(staging.root.c_str());  // when nothing else is set aside
}

}  // namespace

int recoverStaging(const char* installDirectory)
{
    Staging staging;
    if (!makeStaging(installDirectory, staging))
        return 0;
    if (!exists(staging.root))
        return 1;
    // Swaps set aside by earlier runs are tried again, quietly: each was
    // reported when it was set aside, and one that still cannot be finished
    // is a line in the log, not a box at every run.
    for (const std::wstring& name : setAsideNames(staging)) {
        Staging aside = setAsideStaging(staging, name);
        if (finishOne(aside) == recovered)
            RemoveDirectoryW(aside.root.c_str());
        else
            logPrint("Failed to finish an update stopped earlier: %s\r\n", shownPath(aside.root).c_str());
    }
    int free = recoverCurrent(staging);
    RemoveDirectoryW(staging.root.c_str());  // when nothing is set aside
    return free;
}

int installStaged(const char* archivePath, const char* installDirectory, const char* toolDir)
{
    Staging staging;
    if (!makeStaging(installDirectory, staging))
        return 0;
    // What an earlier run left is finished, taken back or set aside, never
    // swept away. (Swaps set aside earlier are tried at the start of a pass.)
    if (!recoverCurrent(staging)) {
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
            placesFit(staging, entries, tool, shownPath(tool).size())) {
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
    if (installed)
        dropSetAsideFor(staging, tool);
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
