#pragma once

#include <TolvanApp/Shell/AppCoordinator.h>

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>
#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/Shortcut.h>

#include <Platform/Cancellable.h>
#include <Platform/Scheduler.h>

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QListWidget;
class QToolButton;

namespace Platform {
class UserDefaults;
}

namespace TolvanCore {
class ItemRepository;
class PasteboardHistory;
class Snippet;
}

namespace Tolvan {

// Where a new copy goes in the stack, stored by its raw text under
// "tolvan-stack-direction" (default top).
enum class StackDirection { top, bottom };
std::optional<StackDirection> stackDirection(const QString& raw);
QString rawValue(StackDirection direction);

// The stack panel's content: the items copied while it is open, pasted back
// one at a time with Ctrl+V, row 0 first. While it holds items it takes
// Ctrl+V system-wide; once empty it lets it go. New copies go on top (the
// newest pasted first) or at the bottom (pasted in copy order).
//
// A press is taken only once the previous paste's keystroke was posted and
// a short margin passed (kPasteMargin); earlier presses do nothing. Ctrl+V
// stays released for that time, so our own posted keystroke never reaches
// our own grab.
//
// The debug log says when Ctrl+V is taken and let go, and how many rows the
// panel shows at what height, so that a test outside the process knows when
// the next press is the stack's and what height the window is to take.
//
// Main thread only. The stack is held here alone, never stored: it starts
// empty and is lost on close. Items stay in the history and the store.
class TolvanStackViewController final : public QWidget {
    Q_OBJECT

public:
    static constexpr Platform::Duration kPasteMargin { 0.1 };
    static constexpr int kMaximumVisibleRows = 10;
    static constexpr int kRowHeight = 52;
    // The direction button's arrow, in points.
    static constexpr int kDirectionIconSide = 16;

    TolvanStackViewController(std::shared_ptr<Platform::UserDefaults> defaults,
        Platform::Scheduler& scheduler = Platform::Scheduler::main(), QWidget* parent = nullptr);
    ~TolvanStackViewController() override;

    // Ctrl+V, in the stored form (Command with the key at the position of "v").
    static TolvanShortcut::Shortcut zorirShortcut();

    const std::vector<TolvanCore::Snippet*>& snippets() const { return m_snippets; }
    // The rows the panel is high: the number of items, at least 1, at most 10.
    int visibleRowCount() const;
    bool isPlaceholderVisible() const;
    bool holdsZorirShortcut() const { return m_holdsZorirShortcut; }
    QListWidget& tableView() const { return *m_tableView; }

    // The history's newest item joins the stack (a capture's notification).
    void collectNewestItem();
    // Ctrl+V: pastes row 0 and removes it; the panel closes after the last.
    void pasteNext();
    // A row outside the stack is ignored; the panel stays open when empty.
    void removeRow(int row);
    void toggleStackDirection();

Q_SIGNALS:
    // The panel asks its window to close.
    void closeRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    StackDirection direction() const;
    void updateDirectionIcon();
    void updateState();
    void reloadRows();
    void updateHeight();
    void showContextMenu(const QPoint& position);

    std::shared_ptr<Platform::UserDefaults> m_defaults;
    Platform::Scheduler& m_scheduler;
    std::vector<TolvanCore::Snippet*> m_snippets;
    QToolButton* m_closeButton;
    QToolButton* m_stackDirectionButton;
    QListWidget* m_tableView;
    QWidget* m_emptyPlaceholder;
    bool m_holdsZorirShortcut { false };
    bool m_isPasting { false };
    std::unique_ptr<Platform::TimerHandle> m_pasteMargin;
    std::shared_ptr<TolvanCore::AnyObservableCollection<TolvanCore::Snippet*>> m_historyItems;
    Platform::AnyCancellable m_observer;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::PasteboardHistory>> m_pasteboardHistory {
        TolvanCore::pasteboardHistory
    };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
    TolvanDI::Injected<std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor>> m_globalShortcutMonitor {
        TolvanShortcut::globalShortcutMonitor
    };
    TolvanLogging::InjectedLogger m_logger { "TolvanStack" };
    std::shared_ptr<TolvanStackViewController*> m_lifetime;
};

} // namespace Tolvan
