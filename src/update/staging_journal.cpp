// The swap's journal and list: their format, and what may be trusted of them.
#include "update/staging_journal.h"

#include <algorithm>
#include <cstring>

#include "program/install_files.h"
#include "util/paths.h"
#include "util/wide_files.h"

// Lists a staged tree and keeps the two records that let a stopped swap be finished. The walk
// yields paths relative to its base, and writeList stores them as UTF-16 lines that readList
// parses back in the same order. The journal holds the bare bytes of the tool's directory;
// readJournal returns them as text, and journalTarget then decides whether that text names an
// acceptable place. Both readers check what they load, since a write may have been cut short.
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
    // Taken before FindClose, which could change the last error. Only ERROR_NO_MORE_FILES means
    // the folder was read to its end.
    DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES)
        return 0;
    // The order FindNextFileW gives depends on the file system. An ordinal comparison that ignores
    // case does not depend on the locale either.
    std::sort(here.begin(), here.end(), [](const StagedEntry& a, const StagedEntry& b) {
        return CompareStringOrdinal(a.path.c_str(), -1, b.path.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    // Each folder is followed at once by its content: "bin", "bin\a.txt", then the next sibling.
    // The search handle is already closed, so none stays open during the recursion.
    for (const StagedEntry& entry : here) {
        entries.push_back(entry);
        if (entry.folder && !listStaged(base, entry.path, entries))
            return 0;
    }
    return 1;
}

int writeJournal(const Staging& staging, const char* toolDir)
{
    // CREATE_NEW fails when a journal exists, so the record of an unfinished swap is not
    // overwritten.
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
    // A read that fills all MAX_PATH - 1 bytes may have been cut off, so it is refused; at most
    // 258 bytes pass, leaving room for the terminator.
    int ok = ReadFile(file, toolDir, MAX_PATH - 1, &got, nullptr) && got > 0 && got < MAX_PATH - 1;
    CloseHandle(file);
    toolDir[ok ? got : 0] = '\0';
    return ok;
}

int writeList(const Staging& staging, const std::vector<StagedEntry>& entries)
{
    std::wstring text;
    for (const StagedEntry& entry : entries)
        text += (entry.folder ? L"d" : L"f") + entry.path + L"\n";
    // Unlike the journal, an existing list is replaced.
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
    // The size must be whole UTF-16 units and below 64 MB, which also keeps the casts below within
    // range.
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
        // A last line without its newline counts as damage. For "dbin\n" the newline is at 4, the
        // path is "bin" and the next line starts at 5.
        ok = end != std::wstring::npos && (line[0] == L'd' || line[0] == L'f') && !path.empty() &&
             staysInsideFolderW(path.c_str());
        if (ok)
            entries.push_back({path, line[0] == L'd'});
        start = end + 1;
    }
    // An empty list is valid and gives 1. After a 0, `entries` may still hold the lines read
    // before the damaged one.
    return ok;
}

Target journalTarget(const Staging& staging, const char* toolDir, std::wstring& tool)
{
    tool = withoutFinalSeparators(longPath(toolDir));
    const std::wstring& install = staging.install;
    std::wstring stagingFolder = install + L"\\" + widened(installFileName(InstallFile::staging));
    // The backslash right after the prefix is required, so "C:\Tools2" is not below "C:\Tools",
    // while "C:\Tools\x" is. Case is ignored.
    auto below = [&](const std::wstring& prefix) {
        return tool.size() > prefix.size() && tool[prefix.size()] == L'\\' &&
               CompareStringOrdinal(tool.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                    static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    int inStaging = below(stagingFolder) ||
                    CompareStringOrdinal(tool.c_str(), -1, stagingFolder.c_str(), -1, TRUE) == CSTR_EQUAL;
    // Location is judged before existence, so `removedSince` is given only for a place where a
    // tool could have been.
    if (tool.empty() || install.empty() || !below(install) || inStaging)
        return untrusted;
    if (!fileExistsW(tool))
        return removedSince;
    return isDirectoryW(tool) && !isLinkW(tool) ? trusted : untrusted;
}
