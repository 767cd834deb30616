// Zip entries as items: minizip's reader walks the central directory and local
// headers; this file turns what it reports into Windows attributes and times.
#include "archive/archive_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive_file_io.h"
#include "archive/entry_name.h"
#include "unzip.h"
#include "util/paths.h"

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

// Steps the reader to `index`, from the first entry when it lies behind. The
// kept item belongs to the entry the reader stood on, so it goes when the
// reader moves; after a failed step the reader's place is unknown.
int moveReaderTo(ArchiveHandle* handle, int index)
{
    unzFile reader = readerOf(handle);
    if (index != handle->readerIndex)
        handle->lastIndex = -2;
    if (index < handle->readerIndex) {
        handle->readerIndex = handle->entryCount;
        if (unzGoToFirstFile(reader) != UNZ_OK)
            return 0;
        handle->readerIndex = 0;
    }
    while (handle->readerIndex < index) {
        if (unzGoToNextFile(reader) != UNZ_OK) {
            handle->readerIndex = handle->entryCount;
            return 0;
        }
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

unsigned long readLittle32(const unsigned char* bytes)
{
    return readLittle16(bytes) | (static_cast<unsigned long>(readLittle16(bytes + 2)) << 16);
}

unsigned long long readLittle64(const unsigned char* bytes)
{
    return readLittle32(bytes) | (static_cast<unsigned long long>(readLittle32(bytes + 4)) << 32);
}

// Whether an extra field holds a block with identifier `id`; blocks that run
// past the field end the walk.
int hasExtraBlock(const unsigned char* field, unsigned size, unsigned id)
{
    for (unsigned at = 0; at + 4 <= size; at += 4 + readLittle16(field + at + 2))
        if (readLittle16(field + at) == id)
            return 1;
    return 0;
}

constexpr unsigned zip64Block = 0x0001;
constexpr unsigned long zip64Marker = 0xFFFFFFFF;  // "the value is in the ZIP64 block"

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
            // Times come from this block only, never from the bytes after it.
            unsigned end = at + 4 + dataSize < size ? at + 4 + dataSize : size;
            unsigned flags = field[at + 4];
            unsigned next = at + 5;
            FILETIME* targets[] = {&item->writeTime, &item->accessTime, &item->creationTime};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit)))
                    continue;
                if (next + 4 <= end) {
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

// What the reader and the file tell about the entry the reader stands on.
struct EntryRecord {
    unz_file_info64 info;
    char name[MAX_PATH];       // cut at 259 characters, always terminated
    ZPOS64_T dataStart;        // offset of the entry's data in the file
    unsigned localExtraSize;   // the local extra field, in handle->extraField
};

// Reads the entry the reader stands on: its central record, its local header
// and where its data lies. Only classic entries are taken: a size at the
// ZIP64 marker or a ZIP64 block in either header refuses the entry (the reader
// would take 64-bit sizes from it, which an item cannot hold).
// The data must lie inside the file, so no range arithmetic can wrap.
int readEntryRecord(ArchiveHandle* handle, EntryRecord* record)
{
    unzFile reader = readerOf(handle);
    unz_file_info64& info = record->info;
    if (unzGetCurrentFileInfo64(reader, &info, record->name, sizeof record->name, handle->extraField,
                                sizeof handle->extraField, nullptr, 0) != UNZ_OK)
        return archiveHeaderMismatch;
    // The reader leaves a name that fills the buffer unterminated.
    record->name[ARRAYSIZE(record->name) - 1] = '\0';
    if (info.compressed_size >= zip64Marker || info.uncompressed_size >= zip64Marker ||
        hasExtraBlock(handle->extraField, static_cast<unsigned>(info.size_file_extra), zip64Block))
        return archiveHeaderMismatch;
    // minizip accepts method 12 and would then hand back the raw compressed bytes.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return archiveHeaderMismatch;

    if (unzOpenCurrentFile(reader) != UNZ_OK)
        return archiveHeaderMismatch;
    handle->entryOpen = 1;
    // Where the data starts depends on the local header's name and extra field.
    record->dataStart = unzGetCurrentFileZStreamPos64(reader);
    int extraSize = unzGetLocalExtrafield(reader, nullptr, 0);
    int extraRead = extraSize > 0 ? unzGetLocalExtrafield(reader, handle->extraField, extraSize) : 0;
    closeEntryData(handle);
    if (extraSize < 0 || extraRead != extraSize)
        return archiveExtraFieldFailed;
    record->localExtraSize = static_cast<unsigned>(extraSize);

    // The local header's own sizes are not compared when they hold the marker.
    ZPOS64_T headerBytes = 30 + info.size_filename + record->localExtraSize;
    ZPOS64_T start = record->dataStart;
    if (start < headerBytes || start > handle->size)
        return archiveHeaderMismatch;
    const unsigned char* header = handle->bytes + (start - headerBytes);
    if (readLittle32(header + 18) == zip64Marker || readLittle32(header + 22) == zip64Marker ||
        hasExtraBlock(handle->extraField, record->localExtraSize, zip64Block))
        return archiveHeaderMismatch;
    if (info.compressed_size > handle->size - start)
        return archiveHeaderMismatch;
    return archiveOk;
}

// Builds the item of the entry the reader stands on.
int buildItem(ArchiveHandle* handle, int index, ArchiveItem* item)
{
    EntryRecord record;
    int result = readEntryRecord(handle, &record);
    if (result != archiveOk)
        return result;

    ArchiveItem built = {};
    built.index = index;
    memcpy(built.name, record.name, sizeof record.name);
    // Bit 11 of the general purpose flags: the name is in UTF-8. A name cut
    // to fit is some other name and stays undecoded.
    if (record.info.size_filename < ARRAYSIZE(built.name))
        decodeEntryName(built.name, (record.info.flag & 0x0800) != 0, built.decodedName,
                        ARRAYSIZE(built.decodedName));
    built.attributes = attributesFromExternal(record.info.external_fa);
    // Writers that leave the attributes empty mark a directory by its name alone.
    size_t length = strlen(built.name);
    if (length && isSeparator(built.name[length - 1]))
        built.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    built.compressedSize = static_cast<DWORD>(record.info.compressed_size);
    built.uncompressedSize = static_cast<DWORD>(record.info.uncompressed_size);
    // DOS times as they stand: no conversion from local time.
    DosDateTimeToFileTime(HIWORD(record.info.dosDate), LOWORD(record.info.dosDate), &built.writeTime);
    built.accessTime = built.writeTime;
    built.creationTime = built.writeTime;
    applyExtendedTimes(handle->extraField, record.localExtraSize, &built);
    *item = built;
    return archiveOk;
}

// Whether the file ends in a ZIP64 end record that the reader would follow
// instead of the classic one: a locator in the last 64 KiB that names disk 0
// of 1 and points at the record's signature.
int hasZip64EndRecord(const ArchiveBytes& file)
{
    enum { locatorSize = 20, searched = 0xFFFF };
    if (!file.data || file.size < locatorSize)
        return 0;
    unsigned long long lowest = file.size > searched + locatorSize ? file.size - searched - locatorSize : 0;
    for (unsigned long long at = file.size - locatorSize + 1; at-- > lowest;) {
        const unsigned char* locator = file.data + at;
        if (memcmp(locator, "PK\x06\x07", 4) != 0 || readLittle32(locator + 4) != 0 ||
            readLittle32(locator + 16) != 1)
            continue;
        unsigned long long record = readLittle64(locator + 8);
        if (record <= file.size - 4 && memcmp(file.data + record, "PK\x06\x06", 4) == 0)
            return 1;
    }
    return 0;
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
    ArchiveBytes file = {};
    fillArchiveFileFunctions(&functions, &file);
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
    if (!hasZip64EndRecord(file) && unzGetGlobalInfo64(reader, &global) == UNZ_OK &&
        global.number_entry <= 0x7FFFFFFF)
        handle = static_cast<ArchiveHandle*>(calloc(1, sizeof(ArchiveHandle)));
    if (!handle) {
        unzClose(reader);
        return nullptr;
    }
    handle->reader = reader;
    handle->bytes = file.data;
    handle->size = file.size;
    handle->entryCount = static_cast<int>(global.number_entry);
    handle->lastIndex = -2;
    return handle;
}

int readArchiveItem(ArchiveHandle* handle, int index, ArchiveItem* item)
{
    if (!handle || !item || index < -1 || index >= handle->entryCount)
        return archiveBadArgument;
    closeEntryData(handle);
    if (index == handle->lastIndex && index == handle->readerIndex) {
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
    // The walk moves the reader: nothing kept belongs to where it stands.
    handle->lastIndex = -2;
    handle->readerIndex = handle->entryCount;
    int more = unzGoToFirstFile(reader) == UNZ_OK;
    while (more) {
        EntryRecord record;
        // A refused entry is no range; its data lies inside the file otherwise,
        // so the end below cannot wrap.
        if (readEntryRecord(handle, &record) == archiveOk && record.info.compressed_size > 0)
            ranges.push_back(Range{record.dataStart, record.dataStart + record.info.compressed_size});
        more = unzGoToNextFile(reader) == UNZ_OK;
    }
    if (unzGoToFirstFile(reader) == UNZ_OK)
        handle->readerIndex = 0;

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
