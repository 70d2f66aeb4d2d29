/*
 * Supplies the entries and actions of a bar with a search item, a strip of lists and an item that
 * makes a pinboard. Count, titles, colours and sizes are read from the repository's collection at
 * each call, so no entry is cached here. A change in that collection raises a reload counter and
 * does nothing else. Actions are passed to a weakly held delegate and end quietly once it is gone.
 */
#include <TolvanApp/Shell/TouchBarController.h>

#include <TolvanApp/Shell/ShellText.h>

#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetList.h>

#include <Platform/MainThreadCheck.h>

#include <QFontMetricsF>
#include <QGuiApplication>

namespace Tolvan {

TouchBarController::TouchBarController()
    : m_lifetime(std::make_shared<TouchBarController*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_collection = (*m_listRepository)->lists();
    // The callback holds the lifetime token weakly, so a change delivered after destruction finds
    // nothing to lock.
    m_cancellable = m_collection->changesetPublisher().sink(
        [weakSelf = std::weak_ptr(m_lifetime)](const TolvanCore::CollectionChange&) {
            if (const auto self = weakSelf.lock())
                ++(**self).m_reloadCount;
        });
}

TouchBarController::~TouchBarController() = default;

std::optional<TouchBarItem> TouchBarController::itemForIdentifier(const QString& identifier)
{
    if (identifier == QLatin1String(kSearchIdentifier))
        return TouchBarItem { identifier, QStringLiteral("Search") };
    if (identifier == QLatin1String(kPinboardsIdentifier))
        return TouchBarItem { identifier, QStringLiteral("Pinboards") };
    if (identifier == QLatin1String(kCreatePinboardIdentifier))
        return TouchBarItem { identifier, QStringLiteral("New Pinboard") };
    return std::nullopt;
}

TolvanCore::SnippetList* TouchBarController::list(std::int64_t index) const
{
    // An index without an element becomes null, the one case the callers test for.
    return m_collection->element(index).value_or(nullptr);
}

std::int64_t TouchBarController::numberOfEntries() const
{
    return m_collection->numberOfElements();
}

std::optional<QString> TouchBarController::entryTitle(std::int64_t index) const
{
    TolvanCore::SnippetList* entry = list(index);
    if (entry == nullptr)
        return std::nullopt;
    return entry->name();
}

std::optional<QColor> TouchBarController::entryBackground(std::int64_t index) const
{
    TolvanCore::SnippetList* entry = list(index);
    if (entry == nullptr)
        return std::nullopt;
    // A pinboard brings its own colour; other lists share a dark grey, about 62 of 255 in each
    // channel.
    if (const auto* pinboard = dynamic_cast<const TolvanCore::Pinboard*>(entry))
        return pinboard->color();
    return QColor::fromRgbF(0.245F, 0.245F, 0.245F, 1.0F);
}

QSizeF TouchBarController::entrySize(std::int64_t index) const
{
    // Without an entry the result is a default QSizeF, which is invalid (-1 by -1) rather than
    // zero.
    const auto title = entryTitle(index);
    if (!title)
        return {};
    const qreal fitting = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(*title);
    return { fitting + kEntryPadding + kEntryPadding, kEntryHeight };
}

void TouchBarController::searchItemAction()
{
    if (const auto delegate = m_delegate.lock())
        delegate->touchBarControllerDidSelectSearch(*this);
}

void TouchBarController::createPinboardItemAction()
{
    // Creation does not depend on a delegate. Null means no pinboard came back, so there is
    // nothing to announce.
    TolvanCore::Pinboard* pinboard
        = (*m_listRepository)->createPinboard(shellText("general.untitled", "Untitled"), TolvanCore::Pinboard::randomColor());
    if (pinboard == nullptr)
        return;
    if (const auto delegate = m_delegate.lock())
        delegate->touchBarControllerDidCreatePinboard(*this, *pinboard);
}

void TouchBarController::selectEntry(std::int64_t index)
{
    TolvanCore::SnippetList* entry = list(index);
    if (entry == nullptr)
        return;
    if (const auto delegate = m_delegate.lock())
        delegate->touchBarControllerDidSelectList(*this, *entry);
}

} // namespace Tolvan
