#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the link-metadata layer (Error::code within
// ErrorDomain::LinkMetadata). Messages name the kind of failure and numbers
// only, never an address or page content.
enum class LinkMetadataErrorCode : int {
    UnsupportedUrl = 1601, // not an http or https address with a host
    TooManyRedirects, // more redirects than LinkFetchLimits::maxRedirects
    RedirectRefused, // a redirect to another scheme, or one without a usable Location
    TimedOut, // the page did not arrive within LinkFetchLimits::timeout
    HttpStatus, // the page answered with a status other than 2xx
    NetworkFailed, // no connection, a TLS failure, a broken transfer
    TooLarge, // an image over LinkFetchLimits::maxImageBytes (pages are cut, not refused)
    AddressRefused, // a local or private address (LinkAddressPolicy), or one with credentials in it
};
constexpr ErrorDomain errorDomainOf(LinkMetadataErrorCode) { return ErrorDomain::LinkMetadata; }

inline Error linkMetadataError(LinkMetadataErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
