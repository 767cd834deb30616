// Zip archives built in the test run, byte by byte: stored and deflated
// entries, attributes, extra fields, and the faults hostile or broken
// archives carry. No archive is kept in the repository.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// External attributes of common kinds of entries.
constexpr uint32_t unixFile = 0x81A40000;       // regular file, rw-r--r--
constexpr uint32_t unixReadOnlyFile = 0x81240000;  // regular file, r--r--r--
constexpr uint32_t unixDirectory = 0x41ED0000;  // directory, rwxr-xr-x
constexpr uint32_t unixSymlink = 0xA1FF0000;    // symbolic link, rwxrwxrwx

// The general purpose flag that marks a name as UTF-8 (otherwise code page 437).
constexpr uint16_t utf8Name = 0x0800;

// Headers that carry an entry's sizes in ZIP64 form: the 32-bit fields hold
// 0xFFFFFFFF and a ZIP64 block (id 1) holds the 64-bit values.
constexpr int zip64Local = 1;
constexpr int zip64Central = 2;

struct ZipEntry {
    ZipEntry(std::string entryName = "", std::string entryData = "")
        : name(std::move(entryName)), data(std::move(entryData)) {}

    std::string name;
    std::string data;
    int method = 8;                     // 0 stored, 8 deflated; any other id stores the bytes under it
    uint16_t flags = 0;                 // general purpose flags: utf8Name says the name is UTF-8
    uint32_t externalAttributes = unixFile;
    uint32_t dosTime = 0x5A2C6000;      // 2025-01-12 12:00:00 as the DOS date (high) and time (low)
    std::string localExtra;             // the local header's extra field
    // Faults.
    bool corruptData = false;           // the stored bytes are damaged in the middle
    bool corruptLocalHeader = false;    // the local header's signature is wrong
    uint32_t crcXor = 0;                // both headers carry a checksum off by this
    uint64_t declaredSurplus = 0;       // both headers declare this many bytes more than the data holds
    uint64_t declaredCompressed = 0;    // when set, both headers declare this stored size instead
    uint64_t declaredUncompressed = 0;  // when set, both headers declare this extracted size instead (a bomb's lie)
    int zip64 = 0;                      // zip64Local | zip64Central; beyond 32 bits only these hold the sizes
    int sharesLocalOf = -1;             // the central record points at this entry's local record
    bool quotesNext = false;            // give it method 0: its data is the next entry's whole local record
};

// The archive's bytes: local records in order, central directory, end record.
// With `zip64End`, a ZIP64 end record and its locator stand before the classic
// end record (which keeps its ordinary values).
std::string buildZip(const std::vector<ZipEntry>& entries, bool zip64End = false);

// An extended-timestamp ("UT") block with `flags` followed by the given times.
std::string utBlock(int flags, const std::vector<int32_t>& times);

// A block with identifier `id` and `size` bytes of filler data.
std::string extraBlock(uint16_t id, size_t size);

// A DOS date and time packed as the zip headers hold them.
uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second);

// Bytes of mixed compressibility, the same for the same seed.
std::string sampleBytes(size_t size, unsigned seed, int compressible);
