#pragma once

#include <QByteArrayView>

namespace Platform {

// The number of scans (SOS segments) in a JPEG stream, counted no further
// than `limit + 1`, by walking its marker segments and the entropy-coded data
// between them once: linear in the bytes, nothing decoded. A stream that ends
// early counts the scans it has. Markers and lengths are read as Qt's JPEG
// decoder reads them, so that the count is never below the scans the decoder
// would take; where the two part (a stream the decoder refuses), it may be
// above.
qsizetype countJpegScans(QByteArrayView bytes, qsizetype limit);

} // namespace Platform
