#pragma once

#include <QtGlobal>

namespace Platform {

// Bounds that every archive must keep, checked while encoding and decoding.
// Archives come from the store and from other machines through the sync, so
// the decoder treats them as hostile: these caps bound its time and memory,
// and the encoder keeps to the same caps so that it never writes an archive
// that would not read back.
//
// - maximumSize: the archive's bytes. 256 MiB covers the largest clipboard
//   content we keep (an uncompressed TIFF of an 8K screen is about 130 MiB)
//   and stays well under SQLite's one-value limit of 1e9 bytes.
// - maximumDepth: nesting of arrays, maps and objects; the root map is depth 1,
//   an object counts as one level together with its keyed values. A list of
//   pasteboard items needs 4. The decoder recurses once per level.
// - maximumValueCount: every value in the archive, containers and objects
//   included, keys and class names not. A byte or two of CBOR can declare a
//   value that costs a hundred bytes in memory; this caps that growth (the
//   worst case, a million one-entry maps, takes about 120 MiB) while leaving
//   room for a copy of a hundred thousand files.
struct ArchiveLimits {
    qsizetype maximumSize { qsizetype(256) * 1024 * 1024 };
    int maximumDepth { 32 };
    qsizetype maximumValueCount { qsizetype(1) << 20 };
};

} // namespace Platform
