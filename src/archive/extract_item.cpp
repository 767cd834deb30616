// Writing one archive entry to disk: a directory, or a file with the entry's
// attributes and times whose data is checked for length and checksum.
#include "archive/extract_item.h"

#include "unzip.h"
#include "util/wide_files.h"

namespace {

constexpr DWORD pieceSize = 0x4000;

// Copies the open entry's data into `file` in pieces; 1 when every byte the
// entry declares arrived, was written, and the checksum matched.
int copyEntryData(unzFile reader, HANDLE file, const ArchiveItem& item, char* piece)
{
    unsigned long long total = 0;
    int ok = 1;
    for (;;) {
        int got = unzReadCurrentFile(reader, piece, pieceSize);
        if (got == 0)
            break;
        DWORD written = 0;
        if (got < 0 || !WriteFile(file, piece, static_cast<DWORD>(got), &written, nullptr) ||
            written != static_cast<DWORD>(got)) {
            ok = 0;
            break;
        }
        total += static_cast<unsigned>(got);
    }
    // Data that ends before its declared size closes without complaint and
    // without a checksum test, so the count decides.
    if (total != item.uncompressedSize)
        ok = 0;
    return ok;
}

}  // namespace

int extractArchiveItem(ArchiveHandle* handle, int index, const wchar_t* targetPath)
{
    if (!handle || index < 0 || index >= handle->entryCount)
        return archiveBadArgument;
    ArchiveItem item;
    int result = readArchiveItem(handle, index, &item);
    if (result != archiveOk)
        return result;
    // The data opened below is that of the entry the reader stands on.
    if (handle->readerIndex != index)
        return archiveHeaderMismatch;

    if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // No attributes or times for directories; a directory that is not
        // there afterwards (a file of that name, an unwritable parent) fails.
        return ensureDirectoryChainW(targetPath) ? archiveOk : archiveCreateFailed;
    }
    std::wstring parent = targetPath;
    size_t cut = parent.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0)
        ensureDirectoryChainW(parent.substr(0, cut));  // a failure shows as the create's failure
    // A new file only: an existing one is another entry's, reached through a
    // second spelling of its name (letter case, a short 8.3 name).
    HANDLE file = CreateFileW(targetPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, item.attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return archiveCreateFailed;

    unzFile reader = static_cast<unzFile>(handle->reader);
    char piece[pieceSize];
    int ok = unzOpenCurrentFile(reader) == UNZ_OK;
    if (ok) {
        handle->entryOpen = 1;
        ok = copyEntryData(reader, file, item, piece);
        handle->entryOpen = 0;
        // Corrupt data must not pass as installed: the checksum verdict counts.
        if (unzCloseCurrentFile(reader) != UNZ_OK)
            ok = 0;
    }
    DWORD error = GetLastError();
    if (ok && GetFileType(file) == FILE_TYPE_DISK)
        SetFileTime(file, &item.creationTime, &item.accessTime, &item.writeTime);
    CloseHandle(file);
    if (!ok) {
        // A cut or corrupt file would look installed; it goes, read-only or not.
        SetFileAttributesW(targetPath, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(targetPath);
    }
    SetLastError(error);
    return ok ? archiveOk : archiveDataFailed;
}
