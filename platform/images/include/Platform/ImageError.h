#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the images layer (Error::code within ErrorDomain::Images).
enum class ImageErrorCode : int {
    Unreadable = 1201, // not an image of an accepted format, or damaged
    TooLarge, // the image would pass the decoding limits; nothing was allocated for it
    InvalidSize, // a target size of zero or less, or a null image
    EncodingFailed, // the encoder gave no data
};
constexpr ErrorDomain errorDomainOf(ImageErrorCode) { return ErrorDomain::Images; }

inline Error imageError(ImageErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
