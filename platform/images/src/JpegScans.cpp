#include "JpegScans.h"

#include <algorithm>

namespace Platform {

namespace {

constexpr unsigned char kMarkerPrefix = 0xff;
constexpr unsigned char kStartOfScan = 0xda;
constexpr unsigned char kEndOfImage = 0xd9;

// Markers that stand alone, without a length: TEM, RST0–7, SOI, EOI.
bool isStandalone(unsigned char marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9); }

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
        const qsizetype length = (qsizetype { at(pos) } << 8) | at(pos + 1);
        if (length < 2)
            break;
        pos += length;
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
