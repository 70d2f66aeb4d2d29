#pragma once

#include <TolvanApp/Cards/CardImageView.h>
#include <TolvanApp/Cards/CardTextLabel.h>
#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/PreviewImageCache.h>

#include <TolvanDI/Injected.h>

#include <optional>

namespace Tolvan {

// The card of a file item. One file: its stored icon or thumbnail standing
// on the path, which takes at most two lines and is cut at its head so the
// end of a long path stays visible ("Unknown" when the item has no path).
// Any other count (several, or none recorded): the several-files picture at
// 256 points and "Multiple files".
//
// The stored picture comes from the shared picture cache; until it has been
// decoded the card shows no picture.
//
// Main thread only; made and reused by the item list. An item of another
// kind leaves the card as it was.
class FilesItemCell final : public ItemCell {
    Q_OBJECT
public:
    static constexpr double kMultipleDocumentsSide = 256;

    explicit FilesItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);

    void configure(TolvanCore::Snippet& item, SizeClass sizeClass, const TolvanCore::ItemCollectionContext& context,
        std::optional<int> quickZorirIndex) override;
    // A queued card lets its picture go: the cache keeps what is worth keeping.
    void prepareForReuse() override;

    CardImageView& imageView() const { return *m_imageView; }
    CardTextLabel& pathLabel() const { return *m_pathLabel; }

private:
    CardImageView* m_imageView;
    CardTextLabel* m_pathLabel;
    std::optional<PreviewImageKey> m_pictureKey;
    TolvanDI::Injected<std::shared_ptr<PreviewImageCache>> m_cache { previewImageCache };
};

} // namespace Tolvan
