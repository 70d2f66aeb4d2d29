#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TolvanCore::testing {

// One entry of an archive built for a test, honest or not.
struct TestZipEntry {
    TestZipEntry(std::string entryName, QByteArray entryBytes, bool isDeflated = true, const char* entryPassword = nullptr,
        std::optional<std::uint64_t> claimed = std::nullopt)
        : name(std::move(entryName))
        , bytes(std::move(entryBytes))
        , deflate(isDeflated)
        , password(entryPassword)
        , claimedSize(claimed)
    {
    }

    std::string name;
    QByteArray bytes;
    bool deflate { true };
    const char* password { nullptr };
    // Written raw, with this size in the headers instead of the real one.
    std::optional<std::uint64_t> claimedSize;
};

// A ZIP archive with these entries, written by minizip itself.
QByteArray buildZip(const std::vector<TestZipEntry>& entries);

// A raw deflate stream (no zlib header) of the bytes.
QByteArray rawDeflate(const QByteArray& bytes);

} // namespace TolvanCore::testing
