#pragma once

#include <TolvanCore/SyncableManagedObject.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Result.h>
#include <Platform/RunningApplication.h>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace TolvanCore {

class Snippet;

// The stored record of an application items were copied from: its bundle
// identifier (natural key), name, PNG icon and packed colour. The colour
// comes from the built-in table, else from the icon's dominant colour, else
// the platform grey. Used only on its context's queue; the table is made once.
class Application final : public SyncableManagedObject {
public:
    static constexpr const char* kEntityName = "Application";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return {}; }
    static constexpr QSizeF kIconSize { 128, 128 };

    QString bundleIdentifier() const;
    void setBundleIdentifier(const QString& bundleIdentifier);
    QString name() const;
    void setName(const QString& name);
    // Never null-for-absent: missing or undecodable bytes give an empty image.
    QImage icon() const;
    // Stores PNG, or nothing when the image gives none.
    void setIcon(const QImage& icon);
    // Opaque black when nothing is stored.
    QColor color() const;
    void setColor(const QColor& color);
    std::vector<Snippet*> snippets() const;

    // Bundle identifier to packed colour.
    static const QHash<QString, std::uint64_t>& knownColors();
    static QColor colorFor(const QString& bundleIdentifier, const QImage& icon);

    // The record with this bundle identifier, its icon (and colour) replaced
    // when the icon changed; else a new one. A failing fetch is an error and
    // creates nothing. `icon` gets the display size of kIconSize.
    [[nodiscard]] static Platform::Result<Application*> findOrCreate(const QString& bundleIdentifier, const QString& name,
        QImage& icon, Platform::ManagedObjectContext& context);
    // Null (nothing fetched or created) when the running application has no
    // bundle identifier or no name. Without an icon, a stored application is
    // given unchanged and a new one is made without an icon.
    [[nodiscard]] static Platform::Result<Application*> findOrCreate(const Platform::RunningApplication& running,
        Platform::ManagedObjectContext& context);
    static Application* create(const QString& bundleIdentifier, const QString& name, QImage& icon,
        Platform::ManagedObjectContext& context);

    static const std::set<std::string>& applicationSyncedPropertyKeys();
    const std::set<std::string>& syncedPropertyKeys() const override;
    const char* cloudKitRecordNameKey() const override { return "bundleIdentifier"; }

private:
    // The last decoded icon and the stored bytes it came from: every copy
    // compares the front application's icon with the stored one, and
    // decoding the PNG each time was a good part of a capture. Used on the
    // context's queue only, like the object itself.
    mutable QByteArray m_decodedIconBytes;
    mutable QImage m_decodedIcon;
};

} // namespace TolvanCore
