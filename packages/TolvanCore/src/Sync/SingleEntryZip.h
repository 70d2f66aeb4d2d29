#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <string>

namespace TolvanCore::detail {

// Error codes of packing and unpacking sync assets (Platform::Error::code within ErrorDomain::SyncZip).
enum class ZipErrorCode : int {
    NotAnArchive = 2101, // no ZIP central directory, or one minizip cannot read
    EntryCount, // not exactly one entry
    UnsafeEntryName, // absolute, "..", a folder, or empty
    Encrypted, // the entry needs a password
    UnsupportedMethod, // neither stored nor deflated
    TooLarge, // over the cap, by the header's claim or by the bytes that came out
    Corrupt, // inflation failed, the size or the CRC-32 does not match the header
    PackingFailed, // minizip or zlib failed while writing
};

constexpr Platform::ErrorDomain errorDomainOf(ZipErrorCode) { return Platform::ErrorDomain::SyncZip; }

// A ZIP archive, built in memory, whose one entry `entryName` holds `bytes`,
// deflated at zlib's default level with memory level 8, no password, with
// `modified` as its date. Refuses more than `maxBytes`.
[[nodiscard]] Platform::Result<QByteArray> packSingleEntryZip(const QByteArray& bytes, const std::string& entryName,
    const QDateTime& modified, std::uint64_t maxBytes);

// The bytes of the one entry of `archive`, unpacked in memory: nothing is
// written anywhere, so the entry's name is never used as a path. Still, an
// archive that carries an unsafe name is refused as made by no honest packer.
// At most `maxBytes` come out, whatever the header claims.
[[nodiscard]] Platform::Result<QByteArray> unpackSingleEntryZip(const QByteArray& archive, std::uint64_t maxBytes);

// A name that would leave its folder or is no plain file: empty, absolute, a
// ".." component, or ending in a separator. Both '/' and '\\' separate.
bool isUnsafeEntryName(const std::string& name);

} // namespace TolvanCore::detail
