#include <Platform/Result.h>

namespace Platform {

std::string_view errorDomainName(ErrorDomain domain)
{
    switch (domain) {
    case ErrorDomain::Posix:
        return "system";
    case ErrorDomain::ObjectStore:
        return "object store";
    case ErrorDomain::SearchIndex:
        return "search index";
    case ErrorDomain::Pasteboard:
        return "pasteboard";
    case ErrorDomain::Images:
        return "images";
    case ErrorDomain::LinkMetadata:
        return "link metadata";
    case ErrorDomain::Workspace:
        return "workspace";
    case ErrorDomain::HotKeys:
        return "hot keys";
    case ErrorDomain::KeyEvents:
        return "key events";
    case ErrorDomain::Archive:
        return "archive";
    case ErrorDomain::Text:
        return "text";
    case ErrorDomain::Sqlite:
        return "sqlite";
    case ErrorDomain::Cloud:
        return "cloud";
    case ErrorDomain::UserNotifications:
        return "user notifications";
    case ErrorDomain::Wayland:
        return "wayland";
    case ErrorDomain::Localization:
        return "localization";
    case ErrorDomain::PasteboardWriter:
        return "pasteboard writer";
    case ErrorDomain::ModelDecoding:
        return "model decoding";
    case ErrorDomain::CloudAsset:
        return "cloud asset";
    case ErrorDomain::SyncZip:
        return "sync archive";
    case ErrorDomain::ImageSnippetMigration:
        return "image snippet migration";
    case ErrorDomain::CollectionView:
        return "collection view";
    case ErrorDomain::Notifications:
        return "notifications";
    }
    return "unknown";
}

std::string Error::description() const
{
    return std::string(errorDomainName(m_domain)) + " error " + std::to_string(m_code) + ": " + message;
}

} // namespace Platform
