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

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "archive/extract.h"
#include "update/staging_checks.h"
#include "update/staging_folder.h"
#include "update/staging_journal.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/wide_files.h"

namespace {

// The whole staged version, or a report naming the folder that could not be listed.
int listStagedVersion(const Staging& staging, std::vector<StagedEntry>& entries)
{
    if (listStaged(staging.fresh, L"", entries))
        return 1;
    complain(staging, "Failed to extract: %s", staging.fresh);
    return 0;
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
        if (fileExistsW(aside))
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
            if ((fileExistsW(place) && !clearPlace(place, entry.path)) || !CreateDirectoryW(place.c_str(), nullptr)) {
                failed = place;
                break;
            }
            steps.push_back({folderMade, L"", place});
            continue;
        }
        if (fileExistsW(place) && !clearPlace(place, entry.path)) {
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
        int oldOne = fileExistsW(staging.kept + L"\\" + entry->path);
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
        } else if (!fileExistsW(staged) && !folderThere) {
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
        ok = !fileExistsW(place) && MoveFileExW(old.c_str(), place.c_str(), 0);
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
            if (fileExistsW(part.first) && !MoveFileExW(part.first.c_str(), part.second.c_str(), 0))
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
         level.size() > installLength && !fileExistsW(level); level.resize(level.find_last_of(L'\\')))
        missing.push_back(level);
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (!CreateDirectoryW(level->c_str(), nullptr))
            return 0;
        made.push_back(*level);
    }
    return isDirectoryW(tool.substr(0, tool.find_last_of(L'\\')));
}

enum Recovery { recovered, leftAlone };

// Finishes one stopped swap: forward when it can, else back; a tool directory removed
// since holds nothing to finish. `recovered` when the swap's folders are
// gone. A swap that can go neither way, or whose journal cannot be trusted,
// is `leftAlone` (reported unless tried quietly), never deleted with the
// only copies of replaced files that its "old" may hold.
Recovery finishOne(const Staging& staging)
{
    if (!fileExistsW(staging.root))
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
            samePlaceW(target, tool) && clearStaging(aside))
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
    if (!fileExistsW(staging.root))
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
    if (!fileExistsW(tool)) {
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
