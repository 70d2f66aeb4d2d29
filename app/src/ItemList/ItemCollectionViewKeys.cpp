#include <TolvanApp/ItemList/ItemCollectionView.h>

#include <TolvanApp/ItemList/ItemPreviewPopover.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanShortcut/Shortcut.h>

#include <Platform/MainThreadCheck.h>

#include <QKeyEvent>

#include <array>

namespace Tolvan {

namespace {

using TolvanShortcut::ModifierFlags;
using TolvanShortcut::Shortcut;

enum class KeyEquivalent { copy, copyAsPlainText, edit, open, rename, quickZorir };

struct QuickZorirMatch {
    int position { 0 }; // 1 to 9
    bool isPlainText { false };
};

std::int64_t keyCode(std::string_view name) { return Shortcut::Key(name).keyCode; }

const std::array<std::int64_t, 9>& digitKeyCodes()
{
    static const std::array<std::int64_t, 9> codes = [] {
        std::array<std::int64_t, 9> result {};
        const char* const digits[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9" };
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = keyCode(digits[i]);
        return result;
    }();
    return codes;
}

// The plain-text shortcuts first, then the normal ones; both the key and
// the flags must match exactly, so Caps Lock held matches nothing.
std::optional<QuickZorirMatch> matchQuickZorir(std::int64_t code, std::uint64_t flags, std::uint64_t quickZorirFlags,
    std::uint64_t plainTextFlags)
{
    const std::array<std::int64_t, 9>& digits = digitKeyCodes();
    const std::uint64_t plainFlags = quickZorirFlags ^ plainTextFlags;
    for (bool plain : { true, false }) {
        if (flags != (plain ? plainFlags : quickZorirFlags))
            continue;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (digits[i] == code)
                return QuickZorirMatch { static_cast<int>(i) + 1, plain };
        }
    }
    return std::nullopt;
}

bool isDeleteKey(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }

bool isReturnKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

std::optional<bool> ItemCollectionView::performKeyEquivalent(const QKeyEvent& event)
{
    const std::optional<Shortcut> shortcut = Shortcut::fromKeyEvent(event);
    if (!shortcut)
        return std::nullopt;
    const std::uint64_t flags = shortcut->internalModifiers;
    const std::int64_t code = shortcut->keyCode;
    const std::uint64_t command = ModifierFlags::kCommand;
    const std::uint64_t plain = plainTextModifierFlags();
    if (code == keyCode("c") && flags == command) {
        m_viewModel->copyItems(selectedItems(), {});
        return true;
    }
    if (code == keyCode("c") && plain != command && flags == (plain | command)) {
        m_viewModel->copyItems(selectedItems(), TolvanCore::RestoreOptions(3));
        return true;
    }
    if (code == keyCode("e") && flags == command) {
        m_viewModel->editItems(selectedItems());
        return true;
    }
    if (code == keyCode("o") && flags == command) {
        m_viewModel->openItems(selectedItems());
        return true;
    }
    if (code == keyCode("r") && flags == command) {
        if (selectedIndexes().empty())
            return false;
        renameItem(selectedIndexes().back());
        return true;
    }
    if (quickZorir(code, flags))
        return true;
    return std::nullopt;
}

bool ItemCollectionView::quickZorir(std::int64_t code, std::uint64_t flags)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::optional<QuickZorirMatch> match = matchQuickZorir(code, flags,
        Settings::read(*m_viewModel->defaults(), Settings::quickZorirModifierFlags()).rawValue,
        plainTextModifierFlags());
    if (!match)
        return false;
    // Counted in the whole list, not among the cards in view.
    m_viewModel->zorirItems(itemsAtIndexes({ match->position - 1 }),
        TolvanCore::RestoreOptions(match->isPlainText ? 3 : 0));
    selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::yes);
    return true;
}

bool ItemCollectionView::keyDown(QKeyEvent& event)
{
    const int key = event.key();
    if (key == Qt::Key_Escape) {
        if (!m_popover)
            return false;
        m_popover->close();
        return true;
    }
    if (key == Qt::Key_Space) {
        if (selectedIndexes().empty())
            return false;
        showQuickLook(selectedIndexes().back());
        return true;
    }
    if (isDeleteKey(key)) {
        m_viewModel->deleteItems(selectedItems());
        return true;
    }
    if (isReturnKey(key)) {
        // Every plain-text flag held, others allowed: Shift+Alt+Return too.
        m_viewModel->zorirItems(selectedItems(), plainTextOptionsIfHeld(ModifierFlags::fromKeyEvent(event).rawValue));
        return true;
    }
    return false;
}

void ItemCollectionView::keyPressEvent(QKeyEvent* event)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (const std::optional<bool> handled = performKeyEquivalent(*event)) {
        event->setAccepted(*handled);
        return;
    }
    if (keyDown(*event)) {
        event->accept();
        return;
    }
    CollectionView::keyPressEvent(event);
}

bool ItemCollectionView::event(QEvent* event)
{
    // The list's keys come to it before any shortcut of the window around it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isListKey = isReturnKey(key->key()) || isDeleteKey(key->key())
            || (key->key() == Qt::Key_Escape && m_popover) || (key->key() == Qt::Key_Space && !selectedIndexes().empty());
        if (isListKey) {
            event->accept();
            return true;
        }
    }
    return CollectionView::event(event);
}

} // namespace Tolvan
