#pragma once

#include <QByteArrayView>

namespace Platform {

// The number of scans (SOS segments) in a JPEG stream, counted no further
// than `limit + 1`, by walking its marker segments and the entropy-coded data
// between them once: linear in the bytes, nothing decoded. A stream that ends
// early counts the scans it has.
qsizetype countJpegScans(QByteArrayView bytes, qsizetype limit);

} // namespace Platform
