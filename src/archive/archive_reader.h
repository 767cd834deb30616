// The archive layer: a zip archive's entries as items with Windows attributes
// and file times (the writing of one entry to a file or directory is in
// extract_item.h).
#pragma once

#include <windows.h>

// Result codes of readArchiveItem, extractArchiveItem (extract_item.h) and closeArchive.
constexpr int archiveOk = 0;
constexpr int archiveBadArgument = 0x00010000;
constexpr int archiveCreateFailed = 0x00000200;    // the last error tells why
constexpr int archiveDataFailed = 0x00000400;      // read, inflate, write, size or CRC
// Also: a method other than stored/deflated, an entry in ZIP64 form (only the
// classic format is read), or data that does not lie inside the archive file.
constexpr int archiveHeaderMismatch = 0x00000700;
constexpr int archiveExtraFieldFailed = 0x00000800;

// One entry as the program sees it.
struct ArchiveItem {
    int index;              // position in the central directory; the count for index -1
    char name[MAX_PATH];    // as stored, separators kept; always terminated, cut at 259
    // The name as the archive means it: UTF-8 when the entry's flag says so,
    // code page 437 otherwise. Empty when the stored bytes do not decode or
    // the name was cut.
    wchar_t decodedName[MAX_PATH];
    DWORD attributes;       // FILE_ATTRIBUTE_* bits derived from the external attributes
    FILETIME accessTime;
    FILETIME creationTime;
    FILETIME writeTime;
    DWORD compressedSize;   // a classic entry's sizes always fit 32 bits
    DWORD uncompressedSize;
};

// An open archive; created by openArchive, freed by closeArchive.
struct ArchiveHandle {
    void* reader;             // minizip's unzFile
    const unsigned char* bytes;  // the mapped archive file, for range and form checks
    unsigned long long size;
    int entryCount;
    int readerIndex;          // the entry the reader stands on; entryCount when unknown
    int entryOpen;            // non-zero while an entry's data is being read
    int lastIndex;            // index of lastItem, -2 when none; only ever readerIndex
    ArchiveItem lastItem;
    unsigned char extraField[65535];  // scratch for the local extra field
};

// Opens `path` (read access, read sharing, OPEN_EXISTING). Null when the file
// cannot be opened or holds no valid classic archive (a ZIP64 end record is
// refused). The caller closes it.
ArchiveHandle* openArchive(const char* path);

// Fills `item` for entry `index`, or only item->index with the number of
// entries for index -1. Returns a result code; `item` is untouched on failure.
int readArchiveItem(ArchiveHandle* handle, int index, ArchiveItem* item);

// Closes the reader and the archive file and frees `handle`.
int closeArchive(ArchiveHandle* handle);

// Non-zero when the data of two entries share bytes (an archive built to
// expand the same compressed bytes many times). Entries that readArchiveItem
// refuses (a bad local header, ZIP64, data outside the file) are left to fail
// when they are extracted. Leaves the reader on the first entry.
int archiveEntriesOverlap(ArchiveHandle* handle);
