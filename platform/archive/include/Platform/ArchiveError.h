#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the keyed archive (Error::code within ErrorDomain::Archive).
enum class ArchiveErrorCode : int {
    Malformed = 1301, // not an archive: bad or truncated CBOR, trailing bytes, a shape outside the format
    LimitExceeded, // over ArchiveLimits: size, nesting depth or value count
    MissingKey, // the archive has no value under the key
    TypeMismatch, // the value under the key has another type, element type or class
};
constexpr ErrorDomain errorDomainOf(ArchiveErrorCode) { return ErrorDomain::Archive; }

inline Error archiveError(ArchiveErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
