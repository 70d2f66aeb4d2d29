#pragma once

#include <TolvanApp/EditItemRoute.h>

#include <TolvanDI/DI.h>

#include <map>
#include <memory>

namespace TolvanCore {
class TextSnippet;
}

namespace Tolvan {

class EditSnippetWindowController;

// Opens one editor window per text item, or brings the open one to the
// front; other kinds of items have no editor. The registry here is the only
// owner of the editors; an entry lives exactly while its window is open.
//
// Main thread only. Every editor still open when the application quits is
// closed through its `close`, which saves.
class SnippetEditorRoute final : public EditItemRoute {
public:
    SnippetEditorRoute();
    ~SnippetEditorRoute() override;

    // EditItemRoute
    void editItem(TolvanCore::Snippet& item) override;

    EditSnippetWindowController* editor(const TolvanCore::TextSnippet& item) const;
    std::size_t openEditorCount() const { return m_editors.size(); }
    // Closes (and so saves) every open editor.
    void closeAll();

private:
    std::map<const TolvanCore::TextSnippet*, std::unique_ptr<EditSnippetWindowController>> m_editors;
    // Editors whose window closed, dropped on a later turn: a close may come
    // from inside the editor's own handling.
    std::vector<std::unique_ptr<EditSnippetWindowController>> m_closed;
    std::shared_ptr<SnippetEditorRoute*> m_lifetime;
};

// The process's one editor route (the router's), made on the main thread.
std::shared_ptr<SnippetEditorRoute> snippetEditorRoute(const TolvanDI::DI&);

} // namespace Tolvan
