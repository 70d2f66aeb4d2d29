#pragma once

#include <Platform/ErrorDomain.h>

namespace Platform {

// Error codes of the text readers (Error::code within ErrorDomain::Text).
enum class TextError {
    NotRtf = 1,         // the bytes do not start an RTF document
    RtfdNotSupported,   // RTFD, flattened or as a bundle: no reader here
    InputTooLarge,      // past the reader's size limit
    NestingTooDeep,     // more nested groups than the reader's depth limit
    NoGuiApplication,   // HTML needs fonts, which need a QGuiApplication
    UnknownDocument,    // neither RTF nor HTML
};
constexpr ErrorDomain errorDomainOf(TextError) { return ErrorDomain::Text; }

} // namespace Platform
