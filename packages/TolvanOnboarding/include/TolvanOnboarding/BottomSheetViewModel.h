#pragma once

#include <Platform/Published.h>

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

class QWidget;

namespace TolvanOnboarding {

class BottomSheetPresentationContext;

// What stands under a sheet's title: one paragraph, or steps in their order.
struct BottomSheetSubtitle {
    enum class Kind { text, steps };

    static BottomSheetSubtitle text(QString paragraph) { return { Kind::text, std::move(paragraph), {} }; }
    static BottomSheetSubtitle steps(QStringList list) { return { Kind::steps, {}, std::move(list) }; }

    Kind kind { Kind::text };
    QString paragraph;
    QStringList stepList;
};

// A card with a switch, under a header picture. `icon` makes the picture
// each time the sheet builds its header (the sheet owns what it returns);
// `onChange` hears every flip.
struct BottomSheetToggle {
    std::function<QWidget*()> icon;
    QString title;
    bool isOn { false };
    std::function<void(bool)> onChange;
};

// Pages of pictures that advance by themselves. A different `id` makes a new
// gallery, which starts again from its first page.
struct BottomSheetGallery {
    QList<QImage> images;
    QUuid id;
};

// A large check mark.
struct BottomSheetSuccess { };

using BottomSheetContent = std::variant<BottomSheetToggle, BottomSheetGallery, BottomSheetSuccess>;

// The model of one bottom sheet: what it shows and what its buttons do. The
// host that raises the sheet makes and keeps it; the sheet only reads it and
// redraws on every published change. Subclasses replace the button actions.
// Main thread only.
class BottomSheetViewModel {
public:
    BottomSheetViewModel(QString title, BottomSheetSubtitle subtitle, QString primaryButtonTitle,
        std::optional<QString> secondaryButtonTitle = std::nullopt,
        std::optional<BottomSheetContent> content = std::nullopt);
    virtual ~BottomSheetViewModel();
    BottomSheetViewModel(const BottomSheetViewModel&) = delete;
    BottomSheetViewModel& operator=(const BottomSheetViewModel&) = delete;

    Platform::Published<QString> title;
    Platform::Published<BottomSheetSubtitle> subtitle;
    Platform::Published<QString> primaryButtonTitle;
    // None hides the second button.
    Platform::Published<std::optional<QString>> secondaryButtonTitle;
    // None leaves empty space between the subtitle and the buttons.
    Platform::Published<std::optional<BottomSheetContent>> content;

    // Both close the sheet and do nothing else; the context lets a subclass
    // also move the flow on or end it.
    virtual void primaryButtonTapped(BottomSheetPresentationContext& context);
    virtual void secondaryButtonTapped(BottomSheetPresentationContext& context);
};

} // namespace TolvanOnboarding
