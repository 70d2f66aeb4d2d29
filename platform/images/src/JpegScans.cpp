#include "JpegScans.h"

#include <algorithm>

namespace Platform {

namespace {

constexpr unsigned char kMarkerPrefix = 0xff;
constexpr unsigned char kStartOfScan = 0xda;
constexpr unsigned char kEndOfImage = 0xd9;

constexpr unsigned char kFirstFrameMarker = 0xc0; // SOF0

// Markers the decoder reads no length after: TEM, RST0–7, SOI and EOI stand
// alone, and so does every code below SOF0. Between segments the decoder
// passes over a stuffed zero (0xff 0x00) as garbage; any other such code it
// refuses, unless it meets it while resynchronising at a restart, where it
// passes over it too. Reading a length there would skip bytes in which the
// decoder finds scans: up to 64 KiB of them, again after every such marker.
bool isStandalone(unsigned char marker)
{
    return marker < kFirstFrameMarker || (marker >= 0xd0 && marker <= 0xd9);
}

} // namespace

qsizetype countJpegScans(QByteArrayView bytes, qsizetype limit)
{
    const auto at = [&bytes](qsizetype pos) { return static_cast<unsigned char>(bytes[pos]); };
    const qsizetype size = bytes.size();
    qsizetype scans = 0;
    qsizetype pos = 0;
    while (pos + 1 < size && scans <= limit) {
        if (at(pos) != kMarkerPrefix) {
            ++pos; // garbage between segments: the decoder skips it too
            continue;
        }
        const unsigned char marker = at(pos + 1);
        if (marker == kMarkerPrefix) {
            ++pos; // fill byte
            continue;
        }
        pos += 2;
        if (marker == kEndOfImage)
            break;
        if (isStandalone(marker))
            continue;
        if (pos + 1 >= size)
            break;
        // A length too short to cover itself is a segment without content
        // to the decoder (it refuses one where content is required, and
        // reads on after a comment or an application segment), so the
        // count reads on too.
        const qsizetype length = (qsizetype { at(pos) } << 8) | at(pos + 1);
        pos += std::max<qsizetype>(length, 2);
        if (marker != kStartOfScan)
            continue;
        ++scans;
        // Entropy-coded data runs to the next marker other than a stuffed
        // zero or a restart marker.
        while (pos + 1 < size) {
            if (at(pos) == kMarkerPrefix) {
                const unsigned char next = at(pos + 1);
                if (next != 0x00 && !(next >= 0xd0 && next <= 0xd7) && next != kMarkerPrefix)
                    break;
                pos += next == kMarkerPrefix ? 1 : 2;
                continue;
            }
            ++pos;
        }
    }
    return std::min(scans, limit + 1);
}

} // namespace Platform
