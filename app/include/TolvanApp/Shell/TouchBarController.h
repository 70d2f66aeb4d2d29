#pragma once

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <Platform/Cancellable.h>

#include <QColor>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace TolvanCore {
class ListRepository;
class Pinboard;
class SnippetList;
}

namespace Tolvan {

class TouchBarController;

// Told what the user chose on the strip.
class TouchBarControllerDelegate {
public:
    virtual ~TouchBarControllerDelegate() = default;
    virtual void touchBarControllerDidSelectSearch(TouchBarController& controller) = 0;
    virtual void touchBarControllerDidSelectList(TouchBarController& controller, TolvanCore::SnippetList& list) = 0;
    virtual void touchBarControllerDidCreatePinboard(TouchBarController& controller, TolvanCore::Pinboard& pinboard) = 0;
};

// One of the strip's items: its identifier and the label a customization
// would show.
struct TouchBarItem {
    QString identifier;
    QString customizationLabel;
    bool operator==(const TouchBarItem&) const = default;
};

// The model of a strip of list entries (the history and every pinboard, in
// display order) with a search button and a new-pinboard button, kept in
// step with the store. Linux has no touch bar: nothing shows this model; it
// stands ready for a surface that would.
//
// Main thread only. The delegate is held weakly; without one, choices still
// happen (a new pinboard is still made) and nobody is told.
class TouchBarController {
public:
    static constexpr const char* kSearchIdentifier = "Search";
    static constexpr const char* kPinboardsIdentifier = "Pinboards";
    static constexpr const char* kCreatePinboardIdentifier = "CreatePinboard";
    static constexpr const char* kEntryIdentifier = "Pinboard";
    static constexpr qreal kEntryPadding = 5.0;
    static constexpr qreal kEntryHeight = 30.0;
    static constexpr qreal kCornerRadius = 5.0;

    TouchBarController();
    ~TouchBarController();
    TouchBarController(const TouchBarController&) = delete;
    TouchBarController& operator=(const TouchBarController&) = delete;

    void setDelegate(std::weak_ptr<TouchBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The item for one of the three identifiers; none for any other.
    static std::optional<TouchBarItem> itemForIdentifier(const QString& identifier);

    std::int64_t numberOfEntries() const;
    // Outside the lists: none.
    std::optional<QString> entryTitle(std::int64_t index) const;
    // A pinboard's own colour; the history's dark grey (white 0.245).
    std::optional<QColor> entryBackground(std::int64_t index) const;
    // The title's width plus 5 on each side, 30 high; zero outside.
    QSizeF entrySize(std::int64_t index) const;
    // How many times the strip reloaded (once per change of the lists).
    int reloadCount() const { return m_reloadCount; }

    void searchItemAction();
    void createPinboardItemAction();
    void selectEntry(std::int64_t index);

private:
    TolvanCore::SnippetList* list(std::int64_t index) const;

    std::weak_ptr<TouchBarControllerDelegate> m_delegate;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ListRepository>> m_listRepository { TolvanCore::listRepository };
    std::shared_ptr<TolvanCore::AnyObservableCollection<TolvanCore::SnippetList*>> m_collection;
    Platform::AnyCancellable m_cancellable;
    int m_reloadCount { 0 };
    std::shared_ptr<TouchBarController*> m_lifetime;
};

} // namespace Tolvan
