/*
 * Shortens how long tracks show by overwriting duration fields inside a file's 'moov' box. The box
 * is found by walking the file's top-level headers, loaded whole, edited in memory and written
 * back at the same offset. Nested boxes are kept as offsets into that one buffer, so it must not
 * be resized or rearranged while they are in use. A cut travels upwards, from the edit list's
 * entries to the track's duration and then to the movie's. Malformed structure ends the work
 * before anything is written.
 */
#include "media/movie_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vf::media::detail {
namespace {

// Box fields are big-endian, so bytes are assembled by hand whatever the machine's own order.
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t read64(const uint8_t* p) { return uint64_t(read32(p)) << 32 | read32(p + 4); }
void write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void write64(uint8_t* p, uint64_t v) {
    write32(p, uint32_t(v >> 32));
    write32(p + 4, uint32_t(v));
}

// A box inside a buffer: its type and where its contents lie.
struct Box {
    char type[5] = {};
    // Offsets from the start of the whole buffer, not of the parent box; `end` is one past the
    // last byte.
    size_t contents = 0, end = 0;
};

// The boxes directly inside [begin, end) of `data`; false when one does not fit.
bool children(const std::vector<uint8_t>& data, size_t begin, size_t end, std::vector<Box>& out) {
    out.clear();
    size_t at = begin;
    // Fewer than 8 leftover bytes cannot hold a header and are ignored, not treated as an error.
    while (at + 8 <= end) {
        uint64_t size = read32(&data[at]);
        size_t header = 8;
        // A size of 1 means the real size follows the type as 64 bits; 0 means the box runs to the
        // end of its parent.
        if (size == 1) {
            if (at + 16 > end) return false;
            size = read64(&data[at + 8]);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // Comparing with the room left avoids overflow on a huge 64-bit size, and a size of at
        // least the header guarantees that the loop advances.
        if (size < header || size > end - at) return false;
        Box b;
        std::memcpy(b.type, &data[at + 4], 4);
        b.contents = at + header;
        b.end = at + size_t(size);
        out.push_back(b);
        at = b.end;
    }
    return true;
}

// The result points into `boxes`, so it is valid only while that vector is unchanged.
const Box* find(const std::vector<Box>& boxes, const char* type) {
    for (const auto& b : boxes) {
        if (std::memcmp(b.type, type, 4) == 0) return &b;
    }
    return nullptr;
}

// A duration field of a full box ('mvhd', 'tkhd'): 32 bits in version 0, 64 in version 1.
struct DurationField {
    size_t at = 0;
    bool wide = false;
    uint64_t get(const std::vector<uint8_t>& d) const { return wide ? read64(&d[at]) : read32(&d[at]); }
    void set(std::vector<uint8_t>& d, uint64_t v) const {
        if (wide) {
            write64(&d[at], v);
        } else {
            // A value too large for the field is stored as its maximum instead of wrapping to a
            // short duration.
            write32(&d[at], uint32_t(std::min<uint64_t>(v, UINT32_MAX)));
        }
    }
};

// mvhd: version/flags, creation, modification, timescale, duration.
// tkhd: version/flags, creation, modification, track ID, reserved, duration.
bool durationField(const std::vector<uint8_t>& d, const Box& box, size_t before, DurationField& out) {
    if (box.contents >= box.end) return false;
    out.wide = d[box.contents] == 1;
    // `before` counts the bytes between the two dates and the duration: 4 in mvhd, 8 in tkhd. In
    // version 0 the tkhd duration thus lies at 4 + 8 + 8 = 20 bytes into the contents, in version
    // 1 at 4 + 16 + 8 = 28.
    out.at = box.contents + 4 + (out.wide ? 16 : 8) + before;
    return out.at + (out.wide ? 8 : 4) <= box.end;
}

bool readAll(int fd, uint64_t offset, std::vector<uint8_t>& out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        // A short read is resumed by the loop; 0 means the file ended early and fails as well.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool writeAll(int fd, uint64_t offset, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Where the 'moov' box lies in the file.
bool findMovieBox(int fd, uint64_t& offset, uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const uint64_t fileSize = uint64_t(st.st_size);
    uint64_t at = 0;
    while (at + 8 <= fileSize) {
        // Reads 16 bytes in case the size is 64-bit, but fewer near the end of the file, where a
        // last box may be only 8 bytes long.
        std::vector<uint8_t> header(size_t(std::min<uint64_t>(16, fileSize - at)));
        if (!readAll(fd, at, header)) return false;
        uint64_t boxSize = read32(header.data());
        if (boxSize == 1) {
            if (header.size() < 16) return false;
            boxSize = read64(header.data() + 8);
        } else if (boxSize == 0) {
            boxSize = fileSize - at;  // the last box, to the end of the file
        }
        if (boxSize < 8 || boxSize > fileSize - at) return false;
        if (std::memcmp(header.data() + 4, "moov", 4) == 0) {
            offset = at;
            size = boxSize;
            return true;
        }
        at += boxSize;
    }
    return false;
}

}  // namespace

bool limitTrackDurations(int fd, const std::vector<std::optional<Time>>& limits, std::string& error) {
    if (std::none_of(limits.begin(), limits.end(), [](const auto& l) { return l.has_value(); })) return true;
    uint64_t offset = 0, size = 0;
    // The box is held in memory whole, so one above 256 MiB is refused.
    if (!findMovieBox(fd, offset, size) || size > (uint64_t(256) << 20)) {
        error = "the movie's index could not be found";
        return false;
    }
    std::vector<uint8_t> moov(size);
    if (!readAll(fd, offset, moov)) {
        error = "the movie's index could not be read";
        return false;
    }
    const auto bad = [&] {
        error = "the movie's index is malformed";
        return false;
    };
    std::vector<Box> top;
    const size_t header = read32(moov.data()) == 1 ? 16 : 8;  // a 64-bit size takes 8 more bytes
    if (!children(moov, header, moov.size(), top)) return bad();
    const Box* mvhd = find(top, "mvhd");
    DurationField movieDuration;
    if (!mvhd || !durationField(moov, *mvhd, 4, movieDuration)) return bad();
    // The timescale is the 32-bit field just before the duration in both versions; the limits are
    // converted to it below.
    const uint32_t movieTimescale = read32(&moov[movieDuration.at - 4]);
    if (movieTimescale == 0) return bad();

    bool changed = false;
    uint64_t longestTrack = 0;
    size_t trackNumber = 0;
    for (const Box& trak : top) {
        if (std::memcmp(trak.type, "trak", 4) != 0) continue;
        // Counts 'trak' boxes alone, so other boxes between them do not shift which limit applies.
        const size_t index = trackNumber++;
        std::vector<Box> parts;
        if (!children(moov, trak.contents, trak.end, parts)) return bad();
        const Box* tkhd = find(parts, "tkhd");
        DurationField trackDuration;
        if (!tkhd || !durationField(moov, *tkhd, 8, trackDuration)) return bad();
        // A track that is not cut keeps this value, which still counts towards the movie's
        // duration.
        uint64_t shown = trackDuration.get(moov);
        const Box* edts = find(parts, "edts");
        if (index < limits.size() && limits[index] && edts) {
            std::vector<Box> edits;
            if (!children(moov, edts->contents, edts->end, edits)) return bad();
            const Box* elst = find(edits, "elst");
            if (elst && elst->contents + 8 <= elst->end) {
                const bool wide = moov[elst->contents] == 1;
                // An entry is a duration, a media time and a 4-byte rate: 8 + 8 + 4 bytes in
                // version 1, 4 + 4 + 4 in version 0.
                const size_t entrySize = wide ? 20 : 12;
                const uint32_t count = read32(&moov[elst->contents + 4]);
                const size_t first = elst->contents + 8;
                // Checked before the loop, which would otherwise run past the box on a false
                // count.
                if (count > (elst->end - first) / entrySize) return bad();
                const Time limit = limits[index]->convertScale(int32_t(std::min<uint32_t>(movieTimescale, INT32_MAX)));
                uint64_t left = uint64_t(std::max<int64_t>(0, limit.value));
                uint64_t total = 0;
                for (uint32_t e = 0; e < count; ++e) {
                    const size_t at = first + e * entrySize;
                    const uint64_t d = wide ? read64(&moov[at]) : read32(&moov[at]);
                    // Each entry uses up part of the limit. With 1000 units allowed, entries of
                    // 600, 700 and 300 become 600, 400 and 0; the emptied entry stays in the list
                    // so that the box keeps its size.
                    const uint64_t kept = std::min(d, left);
                    left -= kept;
                    total += kept;
                    if (kept == d) continue;
                    if (wide) {
                        write64(&moov[at], kept);
                    } else {
                        write32(&moov[at], uint32_t(kept));
                    }
                    changed = true;
                }
                // The header is only ever lowered, so a track already shorter than its edits keeps
                // its duration.
                if (total < shown) {
                    trackDuration.set(moov, total);
                    shown = total;
                    changed = true;
                }
            }
        }
        longestTrack = std::max(longestTrack, shown);
    }
    // Also only lowered, to the longest track: tracks of 1000 and 1200 bring a movie of 1500 down
    // to 1200.
    if (trackNumber > 0 && longestTrack < movieDuration.get(moov)) {
        movieDuration.set(moov, longestTrack);
        changed = true;
    }
    if (changed && !writeAll(fd, offset, moov)) {
        error = std::string("the movie's index could not be written: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vf::media::detail
