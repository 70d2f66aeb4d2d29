#pragma once

#include <TolvanCore/Snippet.h>

#include <QImage>
#include <QUrl>

namespace TolvanCore {

// A copied address with its title, and the site's icon and page image once
// fetched.
class LinkSnippet final : public Snippet {
public:
    static constexpr const char* kEntityName = "LinkSnippet";
    static constexpr const char* kURLNameType = "public.url-name";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return Snippet::defaultSortDescriptors(); }

    std::optional<QUrl> url() const;
    void setUrl(const QUrl& url);
    std::optional<QString> urlName() const;
    void setUrlName(const std::optional<QString>& name);
    // PNG; absent data, undecodable data and unencodable images are absent.
    std::optional<QImage> icon() const;
    void setIcon(const std::optional<QImage>& image);
    // JPEG at 0.6.
    std::optional<QImage> image() const;
    void setImage(const std::optional<QImage>& image);
    // Host without "www.", path, the query unless a first-run link, a
    // non-http scheme in front; trimmed of "/".
    QString displayURL() const;

    std::vector<QVariant> sharingItems() const override;
    QString defaultTitle() const override;

    // The stored checksum stays reachable beside the class-level digest.
    using Snippet::checksum;
    static std::optional<QString> checksum(const std::vector<PasteboardItem>& items);
    static LinkSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);

    const std::set<std::string>& syncedPropertyKeys() const override;
};

} // namespace TolvanCore
