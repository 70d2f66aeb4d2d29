#pragma once

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace TolvanCore {

// A large attribute value on its way to or from a cloud record: a file URL to
// a ZIP archive whose single entry holds the bytes. Packing and unpacking
// happen in memory; the only file is the archive itself, made 0600 in the
// asset folder of the sync run on this thread (Sync::SyncAssetFolder), else
// in the process's private 0700 temporary folder (removed when the process
// exits).
//
// Bounded both ways: at most kMaxDataBytes are packed or come out, whatever
// the archive's header claims. An archive with other than exactly one entry,
// with an unsafe entry name ("../x", "/x", a folder), encrypted, or damaged
// gives no bytes. The entry's name is never used for anything.
//
// A value type; any thread. Failures log "Error creating asset: " or "Error
// decompressing asset data: " followed by the reason (never the bytes or the
// path) and give absent.
class CloudAsset {
public:
    static constexpr std::int64_t kMaxDataBytes = std::int64_t { 64 } * 1024 * 1024;
    // A stored entry of kMaxDataBytes plus ZIP headers, with room for deflate
    // output that came out larger than its input.
    static constexpr std::int64_t kMaxArchiveBytes = kMaxDataBytes + kMaxDataBytes / 64 + 64 * 1024;

    // Packs `bytes` as a new archive file. Absent when it cannot be written or
    // the bytes are over kMaxDataBytes (no device would unpack them).
    [[nodiscard]] static std::optional<CloudAsset> create(const QByteArray& bytes);

    // An asset over an archive file that already exists, such as one the
    // cloud layer fetched.
    explicit CloudAsset(QUrl fileURL);

    const QUrl& fileURL() const { return m_fileURL; }

    // The bytes of the archive's one entry, read and unpacked in memory.
    [[nodiscard]] std::optional<QByteArray> decompressedData() const;

    bool operator==(const CloudAsset&) const = default;

private:
    QUrl m_fileURL;
};

} // namespace TolvanCore
