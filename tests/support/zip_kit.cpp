// Zip writer for test fixtures.
#include "support/zip_kit.h"

#include <zlib.h>

namespace {

// Builds zip archives in memory as strings, appending each header field low byte first, plus the
// extra fields, DOS times and sample data that go into them. buildZip makes every local record
// first, then lays the records out to learn their offsets, and last writes the central directory
// and end records from those offsets. The sizes and checksum that localRecord settles on are kept
// per entry and reused for the central directory, so a declared fault reads the same in both
// headers.
void put16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, uint64_t value)
{
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

constexpr uint32_t zip64Marker = 0xFFFFFFFF;

// A ZIP64 extended-information block with the uncompressed and compressed size.
std::string zip64Block(uint64_t uncompressed, uint64_t compressed)
{
    std::string block;
    put16(block, 1);
    put16(block, 16);
    put64(block, uncompressed);
    put64(block, compressed);
    return block;
}

// Negative window bits give a bare deflate stream without zlib's header and trailer, which is the
// form zip entries hold. The output starts at deflateBound's upper limit, so one Z_FINISH call can
// complete the stream, and is then cut to the bytes written.
std::string deflateRaw(const std::string& data)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// What an entry's headers declare, which can differ from the real sizes and checksum when a fault
// is set.
struct Sizes {
    uint32_t crc;
    uint64_t compressed;
    uint64_t uncompressed;
};

// The local header, name, extra field and data of one entry; `data` is what
// the entry holds before compression.
std::string localRecord(const ZipEntry& entry, const std::string& data, Sizes& sizes)
{
    std::string stored = entry.method == 8 ? deflateRaw(data) : data;
    if (entry.corruptData && stored.size() > 4)
        for (size_t i = stored.size() / 2; i < stored.size() / 2 + 4; ++i)
            stored[i] = static_cast<char>(stored[i] ^ 0x5A);
    // The checksum is taken over the data before compression and before any damage, so corruptData
    // leaves it describing the intact content.
    sizes.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                            static_cast<uInt>(data.size()))) ^ entry.crcXor;
    // Zero means not set, so these fields cannot declare a size of 0. A declared extracted size
    // wins over the surplus; with 100 bytes of data and a surplus of 5 alone, the headers say 105.
    sizes.compressed = entry.declaredCompressed ? entry.declaredCompressed : stored.size();
    sizes.uncompressed = entry.declaredUncompressed ? entry.declaredUncompressed : data.size() + entry.declaredSurplus;

    bool zip64 = entry.zip64 & zip64Local;
    std::string extra = entry.localExtra;
    if (zip64)
        extra = zip64Block(sizes.uncompressed, sizes.compressed) + extra;
    std::string out;
    put32(out, entry.corruptLocalHeader ? 0x04034b51 : 0x04034b50);
    put16(out, zip64 ? 45 : 20);
    put16(out, entry.flags);
    put16(out, static_cast<uint32_t>(entry.method));
    put32(out, entry.dosTime);
    put32(out, sizes.crc);
    put32(out, zip64 ? zip64Marker : static_cast<uint32_t>(sizes.compressed));
    put32(out, zip64 ? zip64Marker : static_cast<uint32_t>(sizes.uncompressed));
    put16(out, static_cast<uint32_t>(entry.name.size()));
    put16(out, static_cast<uint32_t>(extra.size()));
    return out + entry.name + extra + stored;
}

}  // namespace

std::string buildZip(const std::vector<ZipEntry>& entries, bool zip64End)
{
    size_t count = entries.size();
    std::vector<std::string> records(count);
    std::vector<Sizes> sizes(count);
    std::vector<bool> quoted(count, false);
    // From the back, so a quoting entry can take its successor's finished record.
    for (size_t i = count; i-- > 0;) {
        // A sharing entry gets no local record; its slots in records and sizes stay empty and
        // zero.
        if (entries[i].sharesLocalOf >= 0)
            continue;
        std::string data = entries[i].data;
        // The last entry has nothing to quote and keeps its own data.
        if (entries[i].quotesNext && i + 1 < count) {
            data = records[i + 1];
            quoted[i + 1] = true;
        }
        records[i] = localRecord(entries[i], data, sizes[i]);
    }

    std::string archive;
    std::vector<uint32_t> offsets(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].sharesLocalOf >= 0)
            continue;
        // A quoted record is already in the archive inside the previous entry's data, so only its
        // offset is noted and nothing is appended. The subtraction holds only if the quoting entry
        // is stored: with a 5-byte name and no extra field its header takes 30 + 5 = 35 bytes, so
        // the quoted record starts 35 bytes after it. Going forward lets chains of quotes add up.
        if (quoted[i]) {
            // Where the quoting entry's data starts: after its local header.
            size_t quotingHeader = records[i - 1].size() - records[i].size();
            offsets[i] = offsets[i - 1] + static_cast<uint32_t>(quotingHeader);
            continue;
        }
        offsets[i] = static_cast<uint32_t>(archive.size());
        archive += records[i];
    }

    uint32_t centralStart = static_cast<uint32_t>(archive.size());
    for (size_t i = 0; i < count; ++i) {
        const ZipEntry& entry = entries[i];
        // A sharing entry keeps its own name, flags and attributes but takes method, time,
        // checksum, sizes and offset from the source. The index must name an entry that has its
        // own local record, since sharing is followed one step only.
        size_t source = entry.sharesLocalOf >= 0 ? static_cast<size_t>(entry.sharesLocalOf) : i;
        bool zip64 = entries[source].zip64 & zip64Central;
        std::string extra = zip64 ? zip64Block(sizes[source].uncompressed, sizes[source].compressed) : "";
        put32(archive, 0x02014b50);
        put16(archive, zip64 ? 0x032D : 0x0314);  // made by: Unix, version 4.5 or 2.0
        put16(archive, zip64 ? 45 : 20);
        put16(archive, entry.flags);
        put16(archive, static_cast<uint32_t>(entries[source].method));
        put32(archive, entries[source].dosTime);
        put32(archive, sizes[source].crc);
        put32(archive, zip64 ? zip64Marker : static_cast<uint32_t>(sizes[source].compressed));
        put32(archive, zip64 ? zip64Marker : static_cast<uint32_t>(sizes[source].uncompressed));
        put16(archive, static_cast<uint32_t>(entry.name.size()));
        put16(archive, static_cast<uint32_t>(extra.size()));
        put16(archive, 0);  // comment
        put16(archive, 0);  // disk
        put16(archive, 0);  // internal attributes
        put32(archive, entry.externalAttributes);
        put32(archive, offsets[source]);
        archive += entry.name + extra;
    }
    uint32_t centralSize = static_cast<uint32_t>(archive.size()) - centralStart;
    if (zip64End) {
        // Taken before the record is appended, because the locator must point back at its first
        // byte.
        uint64_t recordStart = archive.size();
        put32(archive, 0x06064b50);
        // 2 + 2 + 4 + 4 bytes of versions and disk numbers, then four 8-byte values, make 44.
        put64(archive, 44);  // the record's size after this field
        put16(archive, 0x032D);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, count);
        put64(archive, count);
        put64(archive, centralSize);
        put64(archive, centralStart);
        put32(archive, 0x07064b50);  // the locator
        put32(archive, 0);
        put64(archive, recordStart);
        put32(archive, 1);
    }
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<uint32_t>(count));
    put16(archive, static_cast<uint32_t>(count));
    put32(archive, centralSize);
    put32(archive, centralStart);
    put16(archive, 0);
    return archive;
}

std::string utBlock(int flags, const std::vector<int32_t>& times)
{
    std::string block = "UT";
    // The length counts the flags byte and four bytes per time, so two times give 9. The flags are
    // not checked against the number of times.
    put16(block, static_cast<uint32_t>(1 + 4 * times.size()));
    block.push_back(static_cast<char>(flags));
    for (int32_t time : times)
        put32(block, static_cast<uint32_t>(time));
    return block;
}

std::string extraBlock(uint16_t id, size_t size)
{
    std::string block;
    put16(block, id);
    put16(block, static_cast<uint32_t>(size));
    return block + std::string(size, '\x33');
}

uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // Years count from 1980 in the top seven bits: 2025-01-12 gives 45 << 9 | 1 << 5 | 12 =
    // 0x5A2C. Nothing is range-checked, so an oversized part spills into its neighbour.
    uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are kept in steps of two, so 59 is stored as 29 and reads back as 58.
    uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

std::string sampleBytes(size_t size, unsigned seed, int compressible)
{
    // A small linear congruential stream: random bytes, or words from a short
    // vocabulary for data that deflates the way program text does.
    static const char* const words[] = {"push ", "mov ", "call ", "ret\n", "jmp ", "eax ", "0x00 ", "data "};
    std::string out;
    out.reserve(size);
    // Unsigned arithmetic wraps, which keeps the stream the same for a given seed. Bytes and words
    // are picked from the higher bits of the state because the low bits of such a generator repeat
    // quickly.
    unsigned state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        if (compressible)
            out += words[(state >> 16) & 7];
        else
            out.push_back(static_cast<char>(state >> 23));
    }
    // The last word can run up to four bytes past the requested size, so the excess is cut.
    out.resize(size);
    return out;
}
