// TIFF of our own writing: one uncompressed page a frame, each linked only once all of it is on disk,
// and the first page's description an OME-XML header, room reserved in it for its rewrite at the finish.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "frame_writers.h"
#include "tavik_version.h"

namespace {

enum : uint16_t { tiffAscii = 2, tiffShort = 3, tiffLong = 4, tiffLong8 = 16 };

const char softwareText[] = "tavik_grab " TAVIK_VERSION_TEXT;
enum { dateTimeBytes = 20 };             // "YYYY:MM:DD HH:MM:SS" and its zero
enum { tiffHeaderRoom = 16 };            // a BigTIFF's header; a classic one takes 8 of it
enum { firstDescriptionReserve = 160 };  // what the finish may add: the page count's digits, the time increment
enum { zeroChunkBytes = 1 << 20 };
const uint64_t classicTiffLimit = UINT64_C(0xFFFFFFFF);

bool littleEndianMachine() {
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

uint64_t alignedUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Every byte of the pieces at offset, through short writes and signals; errno says why not.
bool writeAllAt(int descriptor, struct iovec *pieces, int count, uint64_t offset) {
    while (count > 0 && pieces->iov_len == 0) {
        ++pieces;
        --count;
    }
    while (count > 0) {
        ssize_t written = pwritev(descriptor, pieces, count, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        offset += static_cast<uint64_t>(written);
        size_t left = static_cast<size_t>(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

bool writeBytesAt(int descriptor, const void *bytes, size_t count, uint64_t offset) {
    struct iovec piece = {const_cast<void *>(bytes), count};
    return writeAllAt(descriptor, &piece, 1, offset);
}

void dateTimeText(int64_t wallTimeMs, char (&text)[dateTimeBytes]) {
    time_t seconds = wallTimeMs > 0 ? static_cast<time_t>(wallTimeMs / 1000) : time(nullptr);
    struct tm utc;
    if (gmtime_r(&seconds, &utc) == nullptr) {
        memset(&utc, 0, sizeof utc);
        utc.tm_year = 70;
        utc.tm_mday = 1;
    }
    char wide[64];
    snprintf(wide, sizeof wide, "%04d:%02d:%02d %02d:%02d:%02d", (utc.tm_year + 1900) % 10000, utc.tm_mon + 1,
             utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    memcpy(text, wide, dateTimeBytes - 1);
    text[dateTimeBytes - 1] = '\0';
}

// One tag of a directory: its value inline, its data placed after the directory (data), or data
// already in the file at value (external).
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint64_t count;
    uint64_t value;
    const void *data;
    size_t dataBytes;
    bool external;
};

size_t typeBytes(uint16_t type) {
    switch (type) {
    case tiffShort: return 2;
    case tiffLong: return 4;
    case tiffLong8: return 8;
    default: return 1;
    }
}

// A page's geometry and where its description and DateTime texts come from.
struct TiffPageParts {
    int32_t width;
    int32_t height;
    uint32_t sampleBytes;
    uint32_t bits;
    const void *pixels;  // null: zeros
    uint64_t pixelBytes;
    const char *description;  // its text with its zero, descriptionBytes long, in descriptionRoom bytes
    uint64_t descriptionBytes;  // (the first page's room reserved for its rewrite); or external at descriptionAt
    uint64_t descriptionRoom;
    uint64_t descriptionAt;
    const char *dateTime;     // its 20 bytes; or external at dateTimeAt
    uint64_t dateTimeAt;
};

bool growBlock(FrameTiff *tiff, size_t bytes) {
    if (bytes <= tiff->blockCapacity) {
        return true;
    }
    unsigned char *grown = static_cast<unsigned char *>(realloc(tiff->block, bytes));
    if (grown == nullptr) {
        return false;
    }
    tiff->block = grown;
    tiff->blockCapacity = bytes;
    return true;
}

// Writes one page at the end of the file, its directory and tags, then its pixels, and links it to
// the page before only when every byte is written; a failure cuts the file back to where it stood,
// its last page whole and last. descriptionAt and descriptionCountAt receive where the description's
// text and its length went.
bool appendPage(FrameFile *file, const TiffPageParts *parts, uint32_t pageNumber, uint64_t *descriptionAt,
                uint64_t *descriptionCountAt) {
    FrameTiff *tiff = &file->tiff;
    const bool big = tiff->big;
    const size_t entryBytes = big ? 20 : 12;
    const size_t countBytes = big ? 8 : 2;
    const size_t offsetBytes = big ? 8 : 4;
    const uint16_t offsetType = big ? tiffLong8 : tiffLong;

    TiffEntry entries[16];
    size_t n = 0;
    auto add = [&](uint16_t tag, uint16_t type, uint64_t count, uint64_t value, const void *data, size_t dataBytes,
                   bool external) { entries[n++] = TiffEntry{tag, type, count, value, data, dataBytes, external}; };
    const uint32_t sampleBits = parts->sampleBytes * 8;
    add(254, tiffLong, 1, 2, nullptr, 0, false);  // NewSubfileType: a page of a multi-page image
    add(256, tiffLong, 1, static_cast<uint32_t>(parts->width), nullptr, 0, false);
    add(257, tiffLong, 1, static_cast<uint32_t>(parts->height), nullptr, 0, false);
    add(258, tiffShort, 1, sampleBits, nullptr, 0, false);
    add(259, tiffShort, 1, 1, nullptr, 0, false);  // no compression
    add(262, tiffShort, 1, 1, nullptr, 0, false);  // black is zero
    add(270, tiffAscii, parts->descriptionBytes, parts->descriptionAt, parts->description,
        parts->description != nullptr ? static_cast<size_t>(parts->descriptionRoom) : 0, parts->description == nullptr);
    const size_t stripOffsetEntry = n;
    add(273, offsetType, 1, 0, nullptr, 0, false);  // StripOffsets, set below
    add(277, tiffShort, 1, 1, nullptr, 0, false);
    add(278, tiffLong, 1, static_cast<uint32_t>(parts->height), nullptr, 0, false);
    add(279, offsetType, 1, parts->pixelBytes, nullptr, 0, false);
    if (parts->bits > 0 && parts->bits <= sampleBits && parts->bits <= 16) {
        add(281, tiffShort, 1, (UINT32_C(1) << parts->bits) - 1, nullptr, 0, false);  // MaxSampleValue
    }
    add(284, tiffShort, 1, 1, nullptr, 0, false);  // one plane
    add(305, tiffAscii, sizeof softwareText, 0, softwareText, sizeof softwareText, false);
    add(306, tiffAscii, dateTimeBytes, parts->dateTimeAt, parts->dateTime,
        parts->dateTime != nullptr ? static_cast<size_t>(dateTimeBytes) : 0, parts->dateTime == nullptr);
    add(339, tiffShort, 1, 1, nullptr, 0, false);  // unsigned integers

    // The block: padding up to the directory, the directory, the data of its tags, padding up to the pixels.
    const uint64_t start = tiff->end;
    const uint64_t directoryAt = alignedUp(start, 8);
    const uint64_t directoryBytes = countBytes + n * entryBytes + offsetBytes;
    uint64_t cursor = directoryAt + directoryBytes;
    uint64_t dataAt[16];
    for (size_t k = 0; k < n; ++k) {
        const TiffEntry &entry = entries[k];
        dataAt[k] = 0;
        if (!entry.external && entry.data != nullptr && entry.dataBytes > offsetBytes) {
            cursor = alignedUp(cursor, 2);
            dataAt[k] = cursor;
            cursor += entry.dataBytes;
        }
    }
    const uint64_t pixelsAt = alignedUp(cursor, 16);
    const uint64_t pageEnd = pixelsAt + parts->pixelBytes;
    if (!big && pageEnd > classicTiffLimit) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save page %u to '%s': a classic TIFF holds 4 GiB, and it would pass them.",
                             static_cast<unsigned>(pageNumber + 1), file->path);
        return false;
    }
    entries[stripOffsetEntry].value = pixelsAt;
    const size_t blockBytes = static_cast<size_t>(pixelsAt - start);
    if (!growBlock(tiff, blockBytes)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
        return false;
    }
    unsigned char *block = tiff->block;
    memset(block, 0, blockBytes);
    unsigned char *directory = block + (directoryAt - start);
    // Every number in this machine's order, which the header names as the file's.
    if (big) {
        uint64_t count = n;
        memcpy(directory, &count, 8);
    } else {
        uint16_t count = static_cast<uint16_t>(n);
        memcpy(directory, &count, 2);
    }
    for (size_t k = 0; k < n; ++k) {
        const TiffEntry &entry = entries[k];
        unsigned char *place = directory + countBytes + k * entryBytes;
        memcpy(place, &entry.tag, 2);
        memcpy(place + 2, &entry.type, 2);
        if (big) {
            memcpy(place + 4, &entry.count, 8);
        } else {
            uint32_t count32 = static_cast<uint32_t>(entry.count);
            memcpy(place + 4, &count32, 4);
        }
        unsigned char *field = place + 4 + (big ? 8 : 4);
        uint64_t offset = entry.external ? entry.value : dataAt[k];
        if (entry.external || dataAt[k] != 0) {
            if (big) {
                memcpy(field, &offset, 8);
            } else {
                uint32_t offset32 = static_cast<uint32_t>(offset);
                memcpy(field, &offset32, 4);
            }
            if (!entry.external) {
                memcpy(block + (dataAt[k] - start), entry.data, entry.dataBytes);
            }
        } else if (entry.data != nullptr) {
            memcpy(field, entry.data, entry.dataBytes);
        } else if (typeBytes(entry.type) == 2) {
            uint16_t value = static_cast<uint16_t>(entry.value);
            memcpy(field, &value, 2);
        } else if (typeBytes(entry.type) == 4) {
            uint32_t value = static_cast<uint32_t>(entry.value);
            memcpy(field, &value, 4);
        } else {
            memcpy(field, &entry.value, 8);
        }
    }

    bool written;
    if (parts->pixels != nullptr) {
        struct iovec pieces[2] = {{block, blockBytes},
                                  {const_cast<void *>(parts->pixels), static_cast<size_t>(parts->pixelBytes)}};
        written = writeAllAt(file->descriptor, pieces, 2, start);
    } else {
        written = writeBytesAt(file->descriptor, block, blockBytes, start);
        const size_t chunkMost = zeroChunkBytes;
        size_t chunk = parts->pixelBytes < chunkMost ? static_cast<size_t>(parts->pixelBytes) : chunkMost;
        void *zeros = written && chunk > 0 ? calloc(chunk, 1) : nullptr;
        if (written && chunk > 0 && zeros == nullptr) {
            errno = ENOMEM;
            written = false;
        }
        for (uint64_t at = 0; written && at < parts->pixelBytes; at += chunk) {
            size_t bytes = parts->pixelBytes - at < chunk ? static_cast<size_t>(parts->pixelBytes - at) : chunk;
            written = writeBytesAt(file->descriptor, zeros, bytes, pixelsAt + at);
        }
        int reason = errno;
        free(zeros);
        errno = reason;
    }
    // The link last: until it is made the page is no part of the file.
    if (written) {
        if (big) {
            written = writeBytesAt(file->descriptor, &directoryAt, 8, tiff->linkAt);
        } else {
            uint32_t directoryAt32 = static_cast<uint32_t>(directoryAt);
            written = writeBytesAt(file->descriptor, &directoryAt32, 4, tiff->linkAt);
        }
    }
    if (!written) {
        int reason = errno;
        if (ftruncate(file->descriptor, static_cast<off_t>(start)) != 0) {
            // The bytes past the last whole page stay, unlinked: readers never reach them.
        }
        noteFrameFileFailure(file, "tavik_grab: Cannot save frame %u to '%s': %s.", static_cast<unsigned>(pageNumber + 1),
                             file->path, strerror(reason));
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        if (entries[k].tag == 270) {
            *descriptionAt = entries[k].external ? entries[k].value : dataAt[k];
            *descriptionCountAt = directoryAt + countBytes + k * entryBytes + 4;
        }
    }
    tiff->linkAt = directoryAt + countBytes + n * entryBytes;
    tiff->end = pageEnd;
    ++tiff->pagesLinked;
    ++file->pagesWritten;
    return true;
}

const char *pixelTypeName(uint32_t sampleBytes) {
    return sampleBytes == 1 ? "uint8" : sampleBytes == 2 ? "uint16" : "uint32";
}

const char *baseName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The first page's description: the OME-XML of a time series of pageCount pages with the first
// page's record inside it, or, when the pages differ in geometry, that record alone; bytes its
// length with its zero, in room bytes (zeros after it) when room is given. Null when there is no
// memory or room.
char *firstDescription(const FrameFile *file, uint32_t pageCount, size_t room, size_t *bytes) {
    const FrameTiff *tiff = &file->tiff;
    const char *record = tiff->firstRecord != nullptr ? tiff->firstRecord : "{}";
    const size_t textBytes = 2048 + xmlEscaped(record, nullptr) + xmlEscaped(baseName(file->path), nullptr);
    size_t capacity = textBytes > room ? textBytes : room;
    char *text = static_cast<char *>(malloc(capacity));
    if (text == nullptr) {
        return nullptr;
    }
    size_t length;
    if (!tiff->uniform) {
        length = static_cast<size_t>(snprintf(text, capacity, "%s", record));
    } else {
        char *name = static_cast<char *>(malloc(xmlEscaped(baseName(file->path), nullptr) + 1));
        char *escapedRecord = static_cast<char *>(malloc(xmlEscaped(record, nullptr) + 1));
        if (name == nullptr || escapedRecord == nullptr) {
            free(name);
            free(escapedRecord);
            free(text);
            return nullptr;
        }
        xmlEscaped(baseName(file->path), name);
        xmlEscaped(record, escapedRecord);
        char acquired[32];
        isoTimeText(tiff->firstWallTimeMs, acquired, sizeof acquired);
        char increment[64] = "";
        if (tiff->timed && tiff->lastTimedIndex > tiff->firstTimedIndex) {
            double seconds = static_cast<double>(tiff->lastTimeNs - tiff->firstTimeNs) /
                             static_cast<double>(tiff->lastTimedIndex - tiff->firstTimedIndex) / 1e9;
            snprintf(increment, sizeof increment, " TimeIncrement=\"%.9g\" TimeIncrementUnit=\"s\"", seconds);
        }
        uint32_t significant = tiff->bits > 0 && tiff->bits <= tiff->sampleBytes * 8 ? tiff->bits : tiff->sampleBytes * 8;
        length = static_cast<size_t>(snprintf(
            text, capacity,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\""
            " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
            " xsi:schemaLocation=\"http://www.openmicroscopy.org/Schemas/OME/2016-06"
            " http://www.openmicroscopy.org/Schemas/OME/2016-06/ome.xsd\" Creator=\"%s\">"
            "<Image ID=\"Image:0\" Name=\"%s\">%s%s%s"
            "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"%s\" SignificantBits=\"%u\" BigEndian=\"%s\""
            " Interleaved=\"false\" SizeX=\"%d\" SizeY=\"%d\" SizeC=\"1\" SizeZ=\"1\" SizeT=\"%u\"%s>"
            "<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"1\"><LightPath/></Channel><TiffData/></Pixels></Image>"
            "<StructuredAnnotations><CommentAnnotation ID=\"Annotation:0\" Namespace=\"tavik_grab/first-page-record\">"
            "<Value>%s</Value></CommentAnnotation></StructuredAnnotations></OME>",
            softwareText, name, tiff->firstWallTimeMs > 0 ? "<AcquisitionDate>" : "",
            tiff->firstWallTimeMs > 0 ? acquired : "", tiff->firstWallTimeMs > 0 ? "</AcquisitionDate>" : "",
            pixelTypeName(tiff->sampleBytes), static_cast<unsigned>(significant),
            littleEndianMachine() ? "false" : "true", static_cast<int>(tiff->width), static_cast<int>(tiff->height),
            static_cast<unsigned>(pageCount), increment, escapedRecord));
        free(name);
        free(escapedRecord);
    }
    // The rest of the room zero: the tag's length says where the text ends.
    if (length >= capacity || (room > 0 && length + 1 > room)) {
        free(text);
        return nullptr;
    }
    if (room > length + 1) {
        memset(text + length, 0, room - length);
    }
    text[length] = '\0';
    *bytes = length + 1;
    return text;
}

// The first page's description as it is first written: the series as it is meant to be (the pages
// asked for), with room for what the finish writes.
char *reservedFirstDescription(FrameFile *file, size_t *bytes) {
    const uint32_t meant = file->frameCount > 0 ? file->frameCount : 1;
    char *text = firstDescription(file, meant, 0, bytes);
    size_t room = *bytes + firstDescriptionReserve;
    const bool measured = text != nullptr;
    free(text);
    text = measured ? firstDescription(file, meant, room, bytes) : nullptr;
    if (text == nullptr) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
        return nullptr;
    }
    file->tiff.firstDescriptionRoom = static_cast<uint32_t>(room);
    return text;
}

// The page appended as the next; the first (no page linked yet) carries the first page's description
// in its reserved room, whose place the finish rewrites.
bool appendNextPage(FrameFile *file, TiffPageParts *parts) {
    FrameTiff *tiff = &file->tiff;
    char *first = nullptr;
    if (tiff->pagesLinked == 0) {
        size_t bytes = 0;
        first = reservedFirstDescription(file, &bytes);
        if (first == nullptr) {
            return false;
        }
        parts->description = first;
        parts->descriptionBytes = bytes;
        parts->descriptionRoom = tiff->firstDescriptionRoom;
    }
    uint64_t descriptionAt = 0;
    uint64_t descriptionCountAt = 0;
    bool written = appendPage(file, parts, tiff->pagesLinked, &descriptionAt, &descriptionCountAt);
    free(first);
    if (written && tiff->pagesLinked == 1) {
        tiff->firstDescriptionAt = descriptionAt;
        tiff->firstDescriptionCountAt = descriptionCountAt;
    }
    return written;
}

// The pages that waited for a geometry, written now as zero pages of it.
bool writeWaitingPages(FrameFile *file) {
    FrameTiff *tiff = &file->tiff;
    uint64_t cursor = tiff->waitingFrom;
    const uint64_t regionEnd = tiff->end;
    const uint32_t waiting = tiff->waitingPages;
    tiff->waitingPages = 0;
    for (uint32_t k = 0; k < waiting; ++k) {
        TiffPageParts parts{};
        parts.width = tiff->width;
        parts.height = tiff->height;
        parts.sampleBytes = tiff->sampleBytes;
        parts.bits = tiff->bits;
        parts.pixelBytes = static_cast<uint64_t>(tiff->width) * static_cast<uint64_t>(tiff->height) * tiff->sampleBytes;
        char dateTime[dateTimeBytes];
        if (tiff->pagesLinked == 0) {
            dateTimeText(tiff->firstWallTimeMs, dateTime);
            parts.dateTime = dateTime;
        } else {
            // DateTime's 20 bytes, then the record to its zero, both kept in the file.
            size_t readable = regionEnd - cursor - dateTimeBytes < file->descriptionCapacity
                                  ? static_cast<size_t>(regionEnd - cursor - dateTimeBytes)
                                  : file->descriptionCapacity;
            ssize_t got = pread(file->descriptor, file->description, readable, static_cast<off_t>(cursor + dateTimeBytes));
            size_t length = got > 0 ? strnlen(file->description, static_cast<size_t>(got)) : 0;
            if (got <= 0 || length == static_cast<size_t>(got)) {
                noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the record of a waiting frame could not be read back.",
                                     file->path);
                return false;
            }
            parts.dateTimeAt = cursor;
            parts.descriptionAt = cursor + dateTimeBytes;
            parts.descriptionBytes = length + 1;
            cursor += dateTimeBytes + length + 1;
        }
        if (!appendNextPage(file, &parts)) {
            return false;
        }
    }
    return true;
}

// The header, once the first page with pixels says how large the pages are.
bool startTiff(FrameFile *file, uint64_t pixelBytes) {
    FrameTiff *tiff = &file->tiff;
    uint64_t frameBytes = file->bytesPerFrame > pixelBytes ? file->bytesPerFrame : pixelBytes;
    tiff->big = frameFileNeedsBigTiff(file->frameCount, frameBytes + file->descriptionCapacity);
    unsigned char header[tiffHeaderRoom] = {};
    header[0] = header[1] = littleEndianMachine() ? 'I' : 'M';
    uint16_t magic = tiff->big ? 43 : 42;
    memcpy(header + 2, &magic, 2);
    if (tiff->big) {
        uint16_t offsetSize = 8;
        memcpy(header + 4, &offsetSize, 2);
    }
    if (!writeBytesAt(file->descriptor, header, sizeof header, 0)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
        return false;
    }
    tiff->linkAt = tiff->big ? 8 : 4;
    tiff->started = true;
    return true;
}

}  // namespace

bool openTiffPages(FrameFile *file) {
    file->tiff = FrameTiff{};
    file->tiff.end = tiffHeaderRoom;
    file->tiff.waitingFrom = tiffHeaderRoom;
    file->tiff.uniform = true;
    return true;
}

bool writeTiffPage(FrameFile *file, const FrameFilePage *page, size_t pixelBytes) {
    FrameTiff *tiff = &file->tiff;
    const bool firstPage = tiff->pagesLinked == 0 && tiff->waitingPages == 0;
    if (page->record != nullptr && page->grabStatus == qerrSuccess) {
        int64_t timeNs = framePageTimeNs(page);
        if (!tiff->timed) {
            tiff->timed = true;
            tiff->firstTimedIndex = page->index;
            tiff->firstTimeNs = timeNs;
        }
        tiff->lastTimedIndex = page->index;
        tiff->lastTimeNs = timeNs;
    }
    const char *description = describeForFile(file, page);
    if (description == nullptr) {
        return false;
    }
    if (firstPage) {
        size_t length = strlen(description);
        tiff->firstRecord = static_cast<char *>(malloc(length + 1));
        if (tiff->firstRecord == nullptr) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
            return false;
        }
        memcpy(tiff->firstRecord, description, length + 1);
        tiff->firstWallTimeMs = page->wallTimeMs;
    }
    if (page->pixels == nullptr && !tiff->started) {
        // No page has had pixels yet: the record waits in the file for the geometry.
        if (!firstPage) {
            char dateTime[dateTimeBytes];
            dateTimeText(page->wallTimeMs, dateTime);
            size_t length = strlen(description);
            struct iovec pieces[2] = {{dateTime, dateTimeBytes}, {const_cast<char *>(description), length + 1}};
            if (!writeAllAt(file->descriptor, pieces, 2, tiff->end)) {
                noteFrameFileFailure(file, "tavik_grab: Cannot save frame %u to '%s': %s.",
                                     static_cast<unsigned>(page->index + 1), file->path, strerror(errno));
                return false;
            }
            tiff->end += dateTimeBytes + length + 1;
        }
        ++tiff->waitingPages;
        return true;
    }
    if (!tiff->started) {
        tiff->width = page->width;
        tiff->height = page->height;
        tiff->sampleBytes = page->sampleBytes;
        tiff->bits = page->record != nullptr ? page->record->bits : page->sampleBytes * 8;
        if (!startTiff(file, pixelBytes) || !writeWaitingPages(file)) {
            return false;
        }
        // The waiting pages used the description's memory: this page's is made again.
        description = describeForFile(file, page);
        if (description == nullptr) {
            return false;
        }
    }
    TiffPageParts parts{};
    parts.width = page->pixels != nullptr ? page->width : tiff->width;
    parts.height = page->pixels != nullptr ? page->height : tiff->height;
    parts.sampleBytes = page->pixels != nullptr ? page->sampleBytes : tiff->sampleBytes;
    parts.bits = page->record != nullptr ? page->record->bits : parts.sampleBytes * 8;
    parts.pixels = page->pixels;
    parts.pixelBytes = page->pixels != nullptr
                           ? pixelBytes
                           : static_cast<uint64_t>(parts.width) * static_cast<uint64_t>(parts.height) * parts.sampleBytes;
    if (parts.width != tiff->width || parts.height != tiff->height || parts.sampleBytes != tiff->sampleBytes) {
        tiff->uniform = false;
    }
    char dateTime[dateTimeBytes];
    dateTimeText(page->wallTimeMs, dateTime);
    parts.dateTime = dateTime;
    if (tiff->pagesLinked > 0) {
        parts.description = description;
        parts.descriptionBytes = strlen(description) + 1;
        parts.descriptionRoom = parts.descriptionBytes;
    }
    return appendNextPage(file, &parts);
}

bool closeTiffPages(FrameFile *file) {
    FrameTiff *tiff = &file->tiff;
    bool closed = true;
    if (tiff->pagesLinked > 0) {
        // The first page's description rewritten in its room: the pages the file holds, the time between them.
        size_t bytes = 0;
        char *final = firstDescription(file, tiff->pagesLinked, tiff->firstDescriptionRoom, &bytes);
        if (final == nullptr) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the first page's description could not be finished.",
                                 file->path);
            closed = false;
        } else {
            // The text first, then its length: both within the room the page has had from the start.
            uint64_t count = bytes;
            uint32_t count32 = static_cast<uint32_t>(bytes);
            bool rewritten = writeBytesAt(file->descriptor, final, tiff->firstDescriptionRoom, tiff->firstDescriptionAt) &&
                             (tiff->big ? writeBytesAt(file->descriptor, &count, 8, tiff->firstDescriptionCountAt)
                                        : writeBytesAt(file->descriptor, &count32, 4, tiff->firstDescriptionCountAt));
            if (!rewritten) {
                noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
                closed = false;
            }
        }
        free(final);
    }
    free(tiff->firstRecord);
    tiff->firstRecord = nullptr;
    free(tiff->block);
    tiff->block = nullptr;
    tiff->blockCapacity = 0;
    if (close(file->descriptor) != 0 && closed) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
        closed = false;
    }
    file->descriptor = -1;
    return closed;
}
