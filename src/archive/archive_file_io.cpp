// Mapped, read-only file functions for the zip reader.
#include "archive/archive_file_io.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// Serves minizip's file callbacks from one read-only mapping of the archive. openMapped allocates
// the state that minizip hands back as the stream in later calls; reads copy from the view at the
// current position, and seeking only changes that position. Closing releases the view, the handles
// and the state, which also ends the life of the bytes published through the opaque pointer.
struct MappedFile {
    HANDLE file;
    HANDLE mapping;
    // Null for an empty file, whose size of 0 makes readMapped return before it touches the view.
    const unsigned char* view;
    ZPOS64_T size;
    ZPOS64_T position;
};

// Also takes a half-opened state. CreateFileA fails with INVALID_HANDLE_VALUE but
// CreateFileMappingA with null, hence the different tests.
void releaseMappedFile(MappedFile* mapped)
{
    if (mapped->view)
        UnmapViewOfFile(mapped->view);
    if (mapped->mapping)
        CloseHandle(mapped->mapping);
    if (mapped->file != INVALID_HANDLE_VALUE)
        CloseHandle(mapped->file);
    free(mapped);
}

voidpf ZCALLBACK openMapped(voidpf opaque, const void* filename, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;  // the program only ever reads archives
    MappedFile* mapped = static_cast<MappedFile*>(calloc(1, sizeof(MappedFile)));
    if (!mapped)
        return nullptr;
    // Read sharing only: nobody can shorten the file under the mapping.
    mapped->file = CreateFileA(static_cast<const char*>(filename), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    int ok = mapped->file != INVALID_HANDLE_VALUE && GetFileSizeEx(mapped->file, &size);
    // Windows refuses to map a file of length zero, so an empty one skips this and still opens.
    if (ok && size.QuadPart > 0) {
        mapped->size = static_cast<ZPOS64_T>(size.QuadPart);
        mapped->mapping = CreateFileMappingA(mapped->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapped->mapping)
            mapped->view = static_cast<const unsigned char*>(
                MapViewOfFile(mapped->mapping, FILE_MAP_READ, 0, 0, 0));
        ok = mapped->view != nullptr;
    }
    if (!ok) {
        // The cleanup calls may overwrite the last error, so it is kept across them.
        DWORD error = GetLastError();
        releaseMappedFile(mapped);
        SetLastError(error);
        return nullptr;
    }
    if (ArchiveBytes* bytes = static_cast<ArchiveBytes*>(opaque))
        *bytes = ArchiveBytes{mapped->view, mapped->size};
    return mapped;
}

uLong ZCALLBACK readMapped(voidpf, voidpf stream, void* buffer, uLong size)
{
    MappedFile* mapped = static_cast<MappedFile*>(stream);
    if (mapped->position >= mapped->size)
        return 0;
    ZPOS64_T available = mapped->size - mapped->position;
    // Compared in 64 bits before narrowing: at position 90 of 100, a request for 32 bytes copies
    // 10, and the next read returns 0.
    uLong count = available < size ? static_cast<uLong>(available) : size;
    memcpy(buffer, mapped->view + mapped->position, count);
    mapped->position += count;
    return count;
}

uLong ZCALLBACK writeMapped(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellMapped(voidpf, voidpf stream)
{
    return static_cast<MappedFile*>(stream)->position;
}

// An unknown origin returns -1 and leaves the position as it was.
long ZCALLBACK seekMapped(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    MappedFile* mapped = static_cast<MappedFile*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = mapped->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = mapped->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // A position past the end reads nothing, as it would in a file.
    mapped->position = base + offset;
    return 0;
}

int ZCALLBACK closeMapped(voidpf, voidpf stream)
{
    releaseMappedFile(static_cast<MappedFile*>(stream));
    return 0;
}

int ZCALLBACK errorMapped(voidpf, voidpf)
{
    return 0;
}

}  // namespace

void fillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveBytes* bytes)
{
    functions->zopen64_file = openMapped;
    functions->zread_file = readMapped;
    functions->zwrite_file = writeMapped;
    functions->ztell64_file = tellMapped;
    functions->zseek64_file = seekMapped;
    functions->zclose_file = closeMapped;
    functions->zerror_file = errorMapped;
    // Only the pointer is stored: openMapped writes through it, so its target must still exist
    // when the archive is opened.
    functions->opaque = bytes;
}
