#include <TolvanCore/PasteboardHistoryManager.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ItemBuilder.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardItemComposer.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/PreparedCapture.h>
#include <TolvanCore/Snippet.h>

#include "Store/UndoRegistrationPause.h"

#include <Platform/ManagedObjectContext.h>
#include <Platform/NotificationCenter.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaults.h>
#include <Platform/Workspace.h>

namespace TolvanCore {

PasteboardHistoryManager::PasteboardHistoryManager(std::shared_ptr<Platform::UserDefaults> defaults,
    std::shared_ptr<Platform::Pasteboard> systemPasteboard, std::shared_ptr<const Platform::Workspace> workspace,
    Platform::Scheduler& scheduler)
    : m_userDefaults(std::move(defaults))
    , m_workspace(workspace)
{
    m_pasteboard = std::make_unique<Pasteboard>(
        m_userDefaults->integer(kChangeTokenKey), std::move(systemPasteboard), std::move(workspace), scheduler);
    m_pasteboard->setDelegate(this);
    if (m_userDefaults->integer(kChangeTokenKey) == 0)
        m_userDefaults->set(kChangeTokenKey, m_pasteboard->lastChangeToken());
    // Finds or makes the history and the services a copy goes through now,
    // so the first copy does not pay for them.
    (void)*m_pasteboardHistory;
    (void)*m_managedObjectContext;
    (void)*m_itemBuilder;
    (void)*m_itemRepository;
}

PasteboardHistoryManager::~PasteboardHistoryManager()
{
    m_pasteboard->setDelegate(nullptr);
    m_pasteboard->stopPolling();
    postNotification(kDidChangeStatusNotification);
}

void PasteboardHistoryManager::start()
{
    m_pasteboard->startPolling();
    postNotification(kDidChangeStatusNotification);
}

void PasteboardHistoryManager::stop()
{
    m_pasteboard->stopPolling();
    postNotification(kDidChangeStatusNotification);
}

bool PasteboardHistoryManager::isRunning() const { return m_pasteboard->isPolling(); }

std::int64_t PasteboardHistoryManager::pasteboardSyncCount() const { return m_userDefaults->integer(kSyncCountKey); }

void PasteboardHistoryManager::postNotification(const char* name)
{
    Platform::NotificationCenter::defaultCenter().post(name, this);
}

QStringList PasteboardHistoryManager::stringList(const char* key) const
{
    QStringList list;
    // A stored value that is no list reads as the registered list, so a bad
    // edit keeps the built-in rules rather than switching every rule off.
    const auto array = m_userDefaults->array(key);
    if (!array)
        return list;
    for (const Platform::DefaultsValue& element : *array) {
        if (const QString* text = element.asString()) {
            list.append(*text);
        } else {
            // Dropping only this element keeps the user's other rules working;
            // reading the whole list as empty would switch every rule off.
            m_logger->warning(std::string("Setting ") + key + " holds an entry that is not a text; it is left out");
        }
    }
    return list;
}

namespace {

// An excluded entry names an application by its identifier or by its
// window class: a desktop file's StartupWMClass may map the class the user
// knows to an id that reads differently.
std::optional<QString> excludedEntryFor(const QString& bundleIdentifier, const QString& windowClassName,
    const QStringList& excluded)
{
    for (const QString& entry : excluded) {
        if (entry.isEmpty())
            continue;
        if ((!bundleIdentifier.isEmpty() && bundleIdentifier.contains(entry))
            || (!windowClassName.isEmpty() && windowClassName.contains(entry)))
            return entry;
    }
    return std::nullopt;
}

} // namespace

bool PasteboardHistoryManager::shouldSkipChange(const QStringList& types,
    const std::optional<Platform::ApplicationIdentity>& clipboardOwner)
{
    const auto front = m_workspace ? m_workspace->frontApplication() : std::nullopt;
    const QStringList excludedApplications = stringList(kExcludedApplicationsKey);
    if (!front) {
        // The desktop has the focus, the window manager names no active
        // window, or the focus went nowhere for a moment: the copy is still
        // the user's, and belongs to the application owning the clipboard.
        m_logger->debug("No frontmost application, the pasteboard change is judged by its owner");
    } else if (const auto entry = excludedEntryFor(front->bundleIdentifier, front->windowClassName, excludedApplications)) {
        m_logger->debug("Ignored application " + entry->toStdString() + ", skipping pasteboard change");
        return true;
    }
    // The focus may have left the application that copied before the copy
    // is read; the clipboard's owner is the one that copied.
    if (clipboardOwner) {
        if (const auto entry = excludedEntryFor(clipboardOwner->bundleIdentifier, clipboardOwner->windowClassName,
                excludedApplications)) {
            m_logger->debug("Ignored application " + entry->toStdString() + " owns the clipboard, skipping pasteboard change");
            return true;
        }
    }
    const QStringList ignored = stringList(kIgnoredTypesKey) + excludedApplications;
    for (const QString& type : types) {
        for (const QString& entry : ignored) {
            if (entry.isEmpty() || type.isEmpty())
                continue;
            if (type.contains(entry) || entry.contains(type)) {
                m_logger->info("Ignored pasteboard type " + type.toStdString() + ", skipping pasteboard change");
                return true;
            }
        }
    }
    return false;
}

std::optional<Platform::RunningApplication> PasteboardHistoryManager::sourceApplication(const Pasteboard& pasteboard) const
{
    if (!m_workspace)
        return std::nullopt;
    if (auto front = m_workspace->frontApplication())
        return front;
    // No window is active: the copy came from the application owning the
    // clipboard, when its window names one; else its source stays unknown.
    if (pasteboard.ownerWindow() == 0)
        return std::nullopt;
    return m_workspace->applicationOfWindow(pasteboard.ownerWindow());
}

void PasteboardHistoryManager::didReadItems(Pasteboard& pasteboard)
{
    m_userDefaults->set(kChangeTokenKey, pasteboard.lastChangeToken());
    m_userDefaults->set(kSyncCountKey, m_userDefaults->integer(kSyncCountKey) + 1);
    postNotification(kDidSyncNotification);

    if (pasteboard.cachedItems().empty()) {
        m_logger->debug("Empty pasteboard content");
        return;
    }
    std::unique_ptr<PreparedCapture> prepared = pasteboard.takePreparedCapture();
    Snippet* item = prepared ? (*m_itemBuilder)->buildPreparedItem(std::move(*prepared))
                             : (*m_itemBuilder)->buildItem(pasteboard.cachedItems());
    if (!item) {
        m_logger->warning("Error creating snippet for pasteboard content");
        return;
    }

    Platform::ManagedObjectContext& context = **m_managedObjectContext;
    Platform::Status saved;
    context.performAndWait([&] {
        Platform::UndoManager* undo = context.undoManager();
        {
            const UndoRegistrationPause pause(&context);
            if (const auto source = sourceApplication(pasteboard)) {
                auto application = Application::findOrCreate(*source, context);
                if (!application)
                    m_logger->error("Error finding the source application: " + application.error().message);
                item->setSourceApplication(application ? *application : nullptr);
            }
            (*m_itemRepository)->addItemsToHistory({ item }, **m_pasteboardHistory);
            saved = saveIfNeeded(context);
        }
        if (undo)
            undo->removeAllActions();
    });
    // A failed save was rolled back: the item is gone, so announcing it would
    // send the interface after an object that no longer exists.
    if (!saved) {
        m_logger->error("The copied content was not stored: " + saved.error().description());
        return;
    }
    postNotification(kDidCreateItemNotification);
}

Platform::Status PasteboardHistoryManager::restoreItems(const std::vector<Snippet*>& items, RestoreOptions options)
{
    const auto composed = PasteboardItemComposer(items).compose(options);

    Platform::ManagedObjectContext& context = **m_managedObjectContext;
    std::optional<Platform::Error> failure;
    Platform::Status saved;
    context.performAndWait([&] {
        auto written = m_pasteboard->writeItems(composed);
        if (!written) {
            failure = written.error();
            return;
        }
        m_userDefaults->set(kChangeTokenKey, m_pasteboard->lastChangeToken());
        (*m_itemRepository)->addItemsToHistory(items, **m_pasteboardHistory);
        saved = saveIfNeeded(context);
    });
    if (failure) {
        m_logger->error("Error writing items to the pasteboard: " + failure->message);
        return *failure;
    }
    if (Platform::UndoManager* undo = context.undoManager())
        undo->removeAllActions();
    // The clipboard holds the items whatever the store did; only the move to
    // the top of the history was lost.
    if (!saved)
        m_logger->error("The written items were not moved to the top of the history: " + saved.error().description());
    else
        postNotification(kDidRestoreItemNotification);
    return {};
}

} // namespace TolvanCore
