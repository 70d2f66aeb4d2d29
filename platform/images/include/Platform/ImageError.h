#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the images layer (Error::code).
enum class ImageErrorCode : int {
    Unreadable = 1201, // not an image of an accepted format, or damaged
    TooLarge, // the image would pass the decoding limits; nothing was allocated for it
    InvalidSize, // a target size of zero or less, or a null image
    EncodingFailed, // the encoder gave no data
};

inline Error imageError(ImageErrorCode code, std::string message)
{
    return Error { static_cast<int>(code), std::move(message) };
}

inline bool hasCode(const Error& error, ImageErrorCode code) { return error.code == static_cast<int>(code); }

} // namespace Platform
