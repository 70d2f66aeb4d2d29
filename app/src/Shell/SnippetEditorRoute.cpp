/*
 * Keeps at most one editor window for each text snippet, in a map keyed by the snippet's address.
 * The callback given to an editor moves its controller from m_editors to m_closed, and a later
 * turn of the event loop destroys it. The callbacks reach the route through a weak pointer to
 * m_lifetime, so they do nothing once it is gone.
 */
#include <TolvanApp/Shell/SnippetEditorRoute.h>

#include <TolvanApp/Shell/EditSnippetWindowController.h>

#include <TolvanCore/TextSnippet.h>

#include <Platform/MainThreadCheck.h>

#include <QCoreApplication>
#include <QTimer>

namespace Tolvan {

SnippetEditorRoute::SnippetEditorRoute()
    : m_lifetime(std::make_shared<SnippetEditorRoute*>(this))
{
}

SnippetEditorRoute::~SnippetEditorRoute() = default;

EditSnippetWindowController* SnippetEditorRoute::editor(const TolvanCore::TextSnippet& item) const
{
    const auto found = m_editors.find(&item);
    return found == m_editors.end() ? nullptr : found->second.get();
}

void SnippetEditorRoute::editItem(TolvanCore::Snippet& item)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* text = dynamic_cast<TolvanCore::TextSnippet*>(&item);
    if (text == nullptr)
        return;
    if (EditSnippetWindowController* open = editor(*text)) {
        open->bringToFront();
        return;
    }
    auto controller = std::make_unique<EditSnippetWindowController>(*text, [weakSelf = std::weak_ptr(m_lifetime), text] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        SnippetEditorRoute& route = **self;
        // The controller may still be running this callback, so it is parked in m_closed and not
        // destroyed here. A second call finds no entry and stops.
        auto entry = route.m_editors.extract(text);
        if (entry.empty())
            return;
        route.m_closed.push_back(std::move(entry.mapped()));
        QTimer::singleShot(0, qApp, [weakSelf] {
            if (const auto alive = weakSelf.lock())
                (**alive).m_closed.clear();
        });
    });
    EditSnippetWindowController& shown = *controller;
    m_editors.emplace(text, std::move(controller));
    shown.showWindow();
}

void SnippetEditorRoute::closeAll()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Closing can take entries out of m_editors, which would upset a loop over the map itself.
    std::vector<EditSnippetWindowController*> open;
    for (const auto& [item, controller] : m_editors)
        open.push_back(controller.get());
    for (EditSnippetWindowController* controller : open)
        controller->close();
}

std::shared_ptr<SnippetEditorRoute> snippetEditorRoute(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] { return std::make_shared<SnippetEditorRoute>(); });
}

} // namespace Tolvan
