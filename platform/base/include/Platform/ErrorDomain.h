#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace Platform {

// Who made an error. Every layer and package that answers errors has its own
// domain and its own code enum, so that two layers may reuse a number without
// one's failure reading as the other's: an error matches a code only when
// both the domain and the number agree.
//
// A domain's own number is written nowhere (logs show errorDomainName), so
// domains may be added anywhere in the list; the codes inside a domain reach
// logs and analytics and keep their numbers.
enum class ErrorDomain : std::uint8_t {
    // platform layers
    Posix, // errno values: files, folders, system calls, invalid arguments
    ObjectStore,
    SearchIndex,
    Pasteboard,
    Images,
    LinkMetadata,
    Workspace,
    HotKeys,
    KeyEvents,
    Archive,
    Text,
    Sqlite, // SQLite's extended result codes, where no owner files them
    Cloud, // the cloud layer's own failures below a request's CloudError
    UserNotifications,
    Wayland,
    // packages
    Localization,
    PasteboardWriter,
    ModelDecoding,
    CloudAsset,
    SyncZip,
    ImageSnippetMigration,
    CollectionView,
    Notifications,
};

// The domain's name as logs show it, e.g. "search index".
std::string_view errorDomainName(ErrorDomain domain);

// A code enum names its domain through `errorDomainOf(Code)`, declared next
// to the enum (found by argument-dependent lookup, so an enum of any
// namespace can take part):
//
//     enum class PasteboardErrorCode : int { NoDisplay = 2001, ... };
//     constexpr ErrorDomain errorDomainOf(PasteboardErrorCode) { return ErrorDomain::Pasteboard; }
template<typename Code>
concept ErrorCodeEnum = std::is_enum_v<Code> && requires(Code code) {
    { errorDomainOf(code) } -> std::same_as<ErrorDomain>;
};

// Error numbers of the system (errno), as the codes of the Posix domain:
// `PosixErrorCode { ENOENT }`.
enum class PosixErrorCode : int {};
constexpr ErrorDomain errorDomainOf(PosixErrorCode) { return ErrorDomain::Posix; }

} // namespace Platform
