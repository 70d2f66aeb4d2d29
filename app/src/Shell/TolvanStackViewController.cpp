/*
 * Collects copied snippets in a stack and pastes them one after another with Ctrl+V. A
 * notification brings each new copy to collectNewestItem, and pasteNext takes the front of
 * m_snippets; the direction setting only decides at which end new copies join. After a change to
 * the stack, updateState settles the shortcut and the placeholder, and reloadRows rebuilds the
 * rows and the height. m_snippets holds bare pointers, so a snippet must live as long as it is
 * listed. Callbacks that can run late go through a weak pointer to m_lifetime.
 */
#include <TolvanApp/Shell/TolvanStackViewController.h>

#include <TolvanApp/DirectZorirAction.h>
#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Shell/ShellText.h>
#include <TolvanApp/Shell/TolvanStackSnippetCell.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanUI/LabelTextColor.h>
#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>
#include <Platform/Symbols.h>
#include <Platform/UserDefaults.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <string>

namespace Tolvan {

// The match is exact, case included; direction() reads anything else as top.
std::optional<StackDirection> stackDirection(const QString& raw)
{
    if (raw == QLatin1String("top"))
        return StackDirection::top;
    if (raw == QLatin1String("bottom"))
        return StackDirection::bottom;
    return std::nullopt;
}

// The reverse of stackDirection. These words are what the settings store, so both functions have
// to change together.
QString rawValue(StackDirection direction)
{
    return direction == StackDirection::top ? QStringLiteral("top") : QStringLiteral("bottom");
}

namespace {

// A press on a row moves the panel, as a press on its background does.
class RowDragMover final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(watched);
            if (press->button() == Qt::LeftButton && widget && widget->window()->windowHandle())
                widget->window()->windowHandle()->startSystemMove();
        }
        // The press is only watched: false lets it go on to the list.
        return false;
    }
};

} // namespace

TolvanStackViewController::TolvanStackViewController(std::shared_ptr<Platform::UserDefaults> defaults,
    Platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_defaults(std::move(defaults))
    , m_scheduler(scheduler)
    , m_closeButton(new QToolButton(this))
    , m_stackDirectionButton(new QToolButton(this))
    , m_tableView(new QListWidget(this))
    , m_emptyPlaceholder(new QLabel(shellText("stack.empty", "Copy something to add it to the stack"), this))
    , m_lifetime(std::make_shared<TolvanStackViewController*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The view, its buttons and its list all refuse the focus, so a click in the stack does not
    // pull the keyboard into it.
    setFocusPolicy(Qt::NoFocus);
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QToolButton::clicked, this, &TolvanStackViewController::closeRequested);
    m_stackDirectionButton->setObjectName(QStringLiteral("stackDirectionButton"));
    m_stackDirectionButton->setCheckable(true);
    m_stackDirectionButton->setAutoRaise(true);
    m_stackDirectionButton->setFocusPolicy(Qt::NoFocus);
    m_stackDirectionButton->setIconSize(QSize(kDirectionIconSide, kDirectionIconSide));
    m_stackDirectionButton->setToolTip(shellText("stack.direction", "Newest on top"));
    connect(m_stackDirectionButton, &QToolButton::clicked, this, &TolvanStackViewController::toggleStackDirection);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 4, 6, 0);
    header->addWidget(m_closeButton);
    header->addStretch(1);
    header->addWidget(m_stackDirectionButton);

    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport, not the list itself, receives the mouse events of a scroll area.
    m_tableView->viewport()->installEventFilter(new RowDragMover(this));
    connect(m_tableView, &QListWidget::customContextMenuRequested, this, &TolvanStackViewController::showContextMenu);

    auto* placeholder = static_cast<QLabel*>(m_emptyPlaceholder);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    // The desktop's placeholder colour is faint on light windows and can be
    // near-black on dark ones: a secondary text reads in both.
    TolvanUI::setLabelTextColor(*placeholder, TolvanUI::Palette::secondaryLabel());
    placeholder->setFixedHeight(kRowHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(m_tableView);
    layout->addWidget(m_emptyPlaceholder);

    // Fetched before the observer is set up, because collectNewestItem reads this list.
    m_historyItems = (*m_itemRepository)->items(**m_pasteboardHistory);
    m_observer = Platform::NotificationCenter::defaultCenter().observe(
        TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, nullptr,
        [weakSelf = std::weak_ptr(m_lifetime)](const Platform::Notification&) {
            if (const auto self = weakSelf.lock())
                (**self).collectNewestItem();
        });
    // setChecked does not emit clicked, so this does not run toggleStackDirection and flip the
    // stored setting.
    m_stackDirectionButton->setChecked(direction() == StackDirection::top);
    updateDirectionIcon();
    reloadRows();
    updateState();
}

TolvanStackViewController::~TolvanStackViewController()
{
    // No new copy may reach the view while it is torn down. Ctrl+V is given back if it is held, or
    // it would stay taken with nothing left to answer it.
    m_observer.cancel();
    if (m_holdsZorirShortcut)
        (*m_globalShortcutMonitor)->unregister(zorirShortcut());
}

TolvanShortcut::Shortcut TolvanStackViewController::zorirShortcut()
{
    return { Settings::kKeyCodeV, TolvanShortcut::ModifierFlags::kCommand };
}

StackDirection TolvanStackViewController::direction() const
{
    const auto stored = Settings::read(*m_defaults, Settings::stackDirection());
    return stored ? stackDirection(*stored).value_or(StackDirection::top) : StackDirection::top;
}

int TolvanStackViewController::visibleRowCount() const
{
    // An empty stack still counts as one row, which leaves the height steady at the first copy.
    return std::clamp(int(m_snippets.size()), 1, kMaximumVisibleRows);
}

bool TolvanStackViewController::isPlaceholderVisible() const
{
    // isHidden looks at the label's own flag, so the answer also holds while the window is not
    // shown.
    return !m_emptyPlaceholder->isHidden();
}

void TolvanStackViewController::collectNewestItem()
{
    // With B and A in the stack, a new C gives C, B, A for top and B, A, C for bottom. As pasting
    // starts at the front, top pastes the newest first and bottom the oldest.
    const std::size_t index = direction() == StackDirection::top ? 0 : m_snippets.size();
    if (m_historyItems->isEmpty())
        return;
    // The history list is taken to have its newest item at index 0.
    TolvanCore::Snippet* newest = m_historyItems->elementAtIndex(0);
    m_snippets.insert(m_snippets.begin() + std::ptrdiff_t(index), newest);
    updateState();
    reloadRows();
    // Needed only when the rows no longer all fit. The item exists only after reloadRows has
    // rebuilt the list.
    if (m_snippets.size() > std::size_t(kMaximumVisibleRows))
        m_tableView->scrollToItem(m_tableView->item(int(index)));
}

void TolvanStackViewController::pasteNext()
{
    // A press during a running paste is dropped, not queued.
    if (m_snippets.empty() || m_isPasting)
        return;
    TolvanCore::RestoreOptions options;
    if (Settings::read(*m_defaults, Settings::alwaysZorirAsPlainText()))
        options = TolvanCore::RestoreOptions { TolvanCore::RestoreOption::textAsPlainText };
    const auto action = DirectZorirAction::make(options, m_defaults, m_scheduler);
    TolvanCore::Snippet* item = m_snippets.front();
    m_snippets.erase(m_snippets.begin());
    // Ctrl+V is let go before anything is pasted and taken again only once
    // our own keystroke is through.
    m_isPasting = true;
    // This call does the letting go, so it must come before perform.
    updateState();
    action->perform({ item }, [weakSelf = std::weak_ptr(m_lifetime)] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        TolvanStackViewController& controller = **self;
        // m_isPasting stays set for kPasteMargin after the action reports back; then updateState
        // takes Ctrl+V again if snippets are left.
        controller.m_pasteMargin = controller.m_scheduler.scheduleOnce(kPasteMargin, [weakSelf] {
            if (const auto alive = weakSelf.lock()) {
                (**alive).m_isPasting = false;
                (**alive).updateState();
            }
        });
    });
    reloadRows();
    // Pasting the last snippet asks the owner to close the stack. If the view goes away before the
    // paste is through, the callbacks above find m_lifetime expired and do nothing.
    if (m_snippets.empty())
        Q_EMIT closeRequested();
}

void TolvanStackViewController::removeRow(int row)
{
    // A row of -1 arrives here when the context menu was opened beside the rows.
    if (row < 0 || std::size_t(row) >= m_snippets.size())
        return;
    m_snippets.erase(m_snippets.begin() + row);
    updateState();
    reloadRows();
}

void TolvanStackViewController::toggleStackDirection()
{
    // Reversing the rows also changes what is pasted next: C, B, A becomes A, B, C, so A now comes
    // first.
    std::reverse(m_snippets.begin(), m_snippets.end());
    updateState();
    const StackDirection other = direction() == StackDirection::top ? StackDirection::bottom : StackDirection::top;
    Settings::write(*m_defaults, Settings::stackDirection(), rawValue(other));
    // Reads the direction back from the settings, so the write has to come before it.
    updateDirectionIcon();
    reloadRows();
}

void TolvanStackViewController::updateDirectionIcon()
{
    // An arrow onto the edge where a new copy goes.
    const QString name = direction() == StackDirection::top ? QStringLiteral("arrow.up.to.line")
                                                            : QStringLiteral("arrow.down.to.line");
    const qreal ratio = devicePixelRatioF();
    const std::optional<QImage> image = Platform::symbolImage(name, kDirectionIconSide,
        palette().color(QPalette::ButtonText), ratio);
    // Without an image for the symbol the button is left with an empty icon.
    QPixmap pixmap = image ? QPixmap::fromImage(*image) : QPixmap();
    pixmap.setDevicePixelRatio(ratio);
    m_stackDirectionButton->setIcon(QIcon(pixmap));
}

void TolvanStackViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The arrow takes the text colour of the appearance shown.
    if (event->type() == QEvent::PaletteChange)
        updateDirectionIcon();
}

void TolvanStackViewController::updateState()
{
    // The rule for holding Ctrl+V: there is something to paste and no paste is running. At any
    // other time the key belongs to the other programs.
    const bool wantsShortcut = !m_snippets.empty() && !m_isPasting;
    auto& monitor = **m_globalShortcutMonitor;
    const bool held = m_holdsZorirShortcut;
    if (wantsShortcut) {
        // This runs at each update while the shortcut is wanted, so a refused registration is
        // tried again at the next change. The flag records the outcome, and only a shortcut that
        // is really held is unregistered.
        m_holdsZorirShortcut = bool(monitor.registerShortcut(zorirShortcut(), [weakSelf = std::weak_ptr(m_lifetime)] {
            if (const auto self = weakSelf.lock())
                (**self).pasteNext();
        }));
    } else if (m_holdsZorirShortcut) {
        monitor.unregister(zorirShortcut());
        m_holdsZorirShortcut = false;
    }
    // The grab is in place (or gone) at the X server once the monitor returns.
    if (m_holdsZorirShortcut != held)
        m_logger->debug(m_holdsZorirShortcut ? "The stack holds Ctrl+V" : "The stack lets go of Ctrl+V");
    m_tableView->setHidden(m_snippets.empty());
    m_emptyPlaceholder->setHidden(!m_snippets.empty());
}

void TolvanStackViewController::reloadRows()
{
    // Deletes the items of the list, so no item pointer may be kept across a reload.
    m_tableView->clear();
    for (std::size_t row = 0; row < m_snippets.size(); ++row) {
        auto* entry = new QListWidgetItem(m_tableView);
        entry->setSizeHint(QSize(0, kRowHeight));
        // Made without a parent: setItemWidget hands the cell over to the list.
        auto* cell = new TolvanStackSnippetCell;
        cell->configure(*m_snippets[row]);
        // The cell is looked up when the button is clicked, so the row is the one it has at that
        // moment.
        connect(cell, &TolvanStackSnippetCell::deleteRequested, this, [this, cell] {
            for (int index = 0; index < m_tableView->count(); ++index) {
                if (m_tableView->itemWidget(m_tableView->item(index)) == cell) {
                    removeRow(index);
                    return;
                }
            }
        });
        m_tableView->setItemWidget(entry, cell);
    }
    updateHeight();
}

// Three snippets give a list three row heights tall; beyond kMaximumVisibleRows the height stays
// and the list scrolls.
void TolvanStackViewController::updateHeight()
{
    // The window that holds the view follows its size hint (its layout's
    // fixed-size constraint) as soon as its layout runs.
    m_tableView->setFixedHeight(visibleRowCount() * kRowHeight);
    // The window takes this height when its layout runs next.
    m_logger->debug("The stack shows " + std::to_string(m_snippets.size()) + " rows, "
        + std::to_string(sizeHint().height()) + " pixels high");
}

void TolvanStackViewController::showContextMenu(const QPoint& position)
{
    QListWidgetItem* clicked = m_tableView->itemAt(position);
    // removeRow ignores -1, so Delete does nothing when no row was clicked.
    const int row = clicked ? m_tableView->row(clicked) : -1;
    QMenu menu(this);
    menu.addAction(shellText("general.action.delete", "Delete"), this, [weakSelf = std::weak_ptr(m_lifetime), row] {
        if (const auto self = weakSelf.lock())
            (**self).removeRow(row);
    });
    // exec returns only when the menu is closed, so the menu can live on the stack. The position
    // is in viewport coordinates and is mapped from there.
    menu.exec(m_tableView->viewport()->mapToGlobal(position));
}

} // namespace Tolvan
