#pragma once

#include <TolvanLogging/InjectedLogger.h>
#include <TolvanLogging/Logger.h>

#include <memory>

namespace TolvanCore {
class Snippet;
} // namespace TolvanCore

namespace Tolvan {

// How a screen asks for the editor of one text item: open its editor
// window, or bring the open one to the front. Main thread only.
class EditItemRoute {
public:
    virtual ~EditItemRoute() = default;
    virtual void editItem(TolvanCore::Snippet& item) = 0;
};

// The editor route of a build without the editor: each request is logged
// (never with the item's content) and goes no further. Main thread only;
// holds nothing of the item.
class PendingEditorRoute final : public EditItemRoute {
public:
    // `logger` takes the notes in place of the injected one.
    explicit PendingEditorRoute(std::shared_ptr<TolvanLogging::Logger> logger = nullptr);

    void editItem(TolvanCore::Snippet& item) override;

private:
    TolvanLogging::InjectedLogger m_logger { "EditItemRoute" };
};

} // namespace Tolvan
