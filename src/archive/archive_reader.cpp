// Zip entries as items: minizip's reader walks the central directory and local
// headers; this file turns what it reports into Windows attributes and times.
#include "archive/archive_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive_file_io.h"
#include "unzip.h"

namespace {

unzFile readerOf(ArchiveHandle* handle)
{
    return static_cast<unzFile>(handle->reader);
}

void closeEntryData(ArchiveHandle* handle)
{
    if (handle->entryOpen) {
        unzCloseCurrentFile(readerOf(handle));
        handle->entryOpen = 0;
    }
}

// Steps the reader to `index`, from the first entry when it lies behind.
int moveReaderTo(ArchiveHandle* handle, int index)
{
    unzFile reader = readerOf(handle);
    if (index < handle->readerIndex) {
        if (unzGoToFirstFile(reader) != UNZ_OK)
            return 0;
        handle->readerIndex = 0;
    }
    while (handle->readerIndex < index) {
        if (unzGoToNextFile(reader) != UNZ_OK)
            return 0;
        ++handle->readerIndex;
    }
    return 1;
}

DWORD attributesFromExternal(unsigned long external)
{
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if ((external & 0x40000000) || (external & 0x10))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (external & 0x20)
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (external & 0x02)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // An empty Unix half has no owner-write bit, so such entries become read-only.
    if (!(external & 0x00800000) || (external & 0x01))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (external & 0x04)
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    return attributes;
}

unsigned readLittle16(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

FILETIME fileTimeFromUnixSeconds(int seconds)
{
    // 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
    long long ticks = (static_cast<long long>(seconds) + 11644473600LL) * 10000000LL;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// Replaces the DOS-derived times by those of the first "UT" block of the
// local extra field, for each time its flags announce and the field holds.
void applyExtendedTimes(const unsigned char* field, unsigned size, ArchiveItem* item)
{
    unsigned at = 0;
    while (at + 5 <= size) {
        unsigned dataSize = readLittle16(field + at + 2);
        if (field[at] == 'U' && field[at + 1] == 'T') {
            unsigned flags = field[at + 4];
            unsigned next = at + 5;
            FILETIME* targets[] = {&item->writeTime, &item->accessTime, &item->creationTime};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit)))
                    continue;
                if (next + 4 <= size) {
                    unsigned raw = field[next] | (field[next + 1] << 8) | (field[next + 2] << 16) |
                                   (static_cast<unsigned>(field[next + 3]) << 24);
                    *targets[bit] = fileTimeFromUnixSeconds(static_cast<int>(raw));
                }
                next += 4;
            }
            return;
        }
        at += 4 + dataSize;
    }
}

// Builds the item of the entry the reader stands on.
int buildItem(ArchiveHandle* handle, int index, ArchiveItem* item)
{
    unzFile reader = readerOf(handle);
    unz_file_info64 info;
    char name[MAX_PATH];
    if (unzGetCurrentFileInfo64(reader, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return archiveHeaderMismatch;
    // The reader leaves a name that fills the buffer unterminated.
    name[ARRAYSIZE(name) - 1] = '\0';

    // minizip accepts method 12 and would then hand back the raw compressed bytes.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return archiveHeaderMismatch;
    if (unzOpenCurrentFile(reader) != UNZ_OK)
        return archiveHeaderMismatch;
    handle->entryOpen = 1;
    int extraSize = unzGetLocalExtrafield(reader, nullptr, 0);
    int extraRead = extraSize > 0 ? unzGetLocalExtrafield(reader, handle->extraField, extraSize) : 0;
    closeEntryData(handle);
    if (extraSize < 0 || extraRead != extraSize)
        return archiveExtraFieldFailed;

    ArchiveItem built = {};
    built.index = index;
    memcpy(built.name, name, sizeof name);
    built.attributes = attributesFromExternal(info.external_fa);
    built.compressedSize = static_cast<int>(info.compressed_size);
    built.uncompressedSize = static_cast<int>(info.uncompressed_size);
    // DOS times as they stand: no conversion from local time.
    DosDateTimeToFileTime(HIWORD(info.dosDate), LOWORD(info.dosDate), &built.writeTime);
    built.accessTime = built.writeTime;
    built.creationTime = built.writeTime;
    applyExtendedTimes(handle->extraField, static_cast<unsigned>(extraSize), &built);
    *item = built;
    return archiveOk;
}

// Whether the file is a zip archive of no entries: its end record alone, with
// the archive comment it announces. minizip never looks for the end record at
// the very first byte, so it refuses such an archive, which is valid all the same.
int isEmptyArchive(const char* path)
{
    enum { endRecordSize = 22, largestComment = 0xFFFF };
    unsigned char record[endRecordSize];
    LARGE_INTEGER size = {};
    DWORD got = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int empty = GetFileSizeEx(file, &size) && size.QuadPart >= endRecordSize &&
                size.QuadPart <= endRecordSize + largestComment &&
                ReadFile(file, record, endRecordSize, &got, nullptr) && got == endRecordSize;
    CloseHandle(file);
    if (!empty || memcmp(record, "PK\x05\x06", 4) != 0)
        return 0;
    // Disk numbers, entry counts, directory size and offset: all zero.
    for (int at = 4; at < 20; ++at)
        if (record[at])
            return 0;
    return readLittle16(record + 20) == size.QuadPart - endRecordSize;
}

}  // namespace

ArchiveHandle* openArchive(const char* path)
{
    zlib_filefunc64_def functions;
    fillArchiveFileFunctions(&functions);
    unzFile reader = unzOpen2_64(path, &functions);
    if (!reader) {
        if (!isEmptyArchive(path))
            return nullptr;
        // No reader is needed to walk no entries.
        ArchiveHandle* empty = static_cast<ArchiveHandle*>(calloc(1, sizeof(ArchiveHandle)));
        if (empty)
            empty->lastIndex = -2;
        return empty;
    }
    unz_global_info64 global;
    ArchiveHandle* handle = nullptr;
    if (unzGetGlobalInfo64(reader, &global) == UNZ_OK && global.number_entry <= 0x7FFFFFFF)
        handle = static_cast<ArchiveHandle*>(calloc(1, sizeof(ArchiveHandle)));
    if (!handle) {
        unzClose(reader);
        return nullptr;
    }
    handle->reader = reader;
    handle->entryCount = static_cast<int>(global.number_entry);
    handle->lastIndex = -2;
    return handle;
}

int readArchiveItem(ArchiveHandle* handle, int index, ArchiveItem* item)
{
    if (!handle || !item || index < -1 || index >= handle->entryCount)
        return archiveBadArgument;
    closeEntryData(handle);
    if (index == handle->lastIndex) {
        *item = handle->lastItem;
        return archiveOk;
    }
    if (index == -1) {
        *item = ArchiveItem{};
        item->index = handle->entryCount;
        return archiveOk;
    }
    if (!moveReaderTo(handle, index))
        return archiveHeaderMismatch;
    int result = buildItem(handle, index, item);
    if (result == archiveOk) {
        handle->lastItem = *item;
        handle->lastIndex = index;
    }
    return result;
}

int closeArchive(ArchiveHandle* handle)
{
    if (!handle)
        return archiveBadArgument;
    closeEntryData(handle);
    if (handle->reader)
        unzClose(readerOf(handle));
    free(handle);
    return archiveOk;
}

int archiveEntriesOverlap(ArchiveHandle* handle)
{
    struct Range {
        ZPOS64_T start;
        ZPOS64_T end;
    };
    std::vector<Range> ranges;
    unzFile reader = readerOf(handle);
    if (!reader)
        return 0;
    closeEntryData(handle);
    handle->readerIndex = 0;
    int more = unzGoToFirstFile(reader) == UNZ_OK;
    while (more) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
            info.compressed_size > 0 && unzOpenCurrentFile(reader) == UNZ_OK) {
            // Where the data starts depends on the local header's name and extra field.
            ZPOS64_T start = unzGetCurrentFileZStreamPos64(reader);
            unzCloseCurrentFile(reader);
            ranges.push_back(Range{start, start + info.compressed_size});
        }
        more = unzGoToNextFile(reader) == UNZ_OK;
    }
    unzGoToFirstFile(reader);

    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    ZPOS64_T reached = 0;
    for (const Range& range : ranges) {
        if (range.start < reached)
            return 1;
        reached = std::max(reached, range.end);
    }
    return 0;
}
