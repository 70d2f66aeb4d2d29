#pragma once

#include <Platform/Value.h>

#include <QString>

#include <vector>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {
class PasteboardHistory;
class Snippet;
}

namespace Tolvan::CardTesting {

// One fixture item and how its card is shown.
struct FixtureItem {
    QString name;
    TolvanCore::Snippet* item { nullptr };
    bool selected { false };
    bool dimmed { false };
    // Shown with the "link-previews" setting off.
    bool linkPreviewsOff { false };
};

// Items of every kind in `context`, all in `history`, copied a few minutes
// before `now` from two applications: plain, styled and long text; white,
// black and mid colours; an opaque and a transparent image; one file and
// several; links with a page image, with a site icon only, with neither,
// and one shown with link previews off; content of no known kind; an item in a pinboard; and a
// selected and a dimmed card. Nothing is saved. Items a kind's factory
// refuses are left out (none should be). Main thread only.
std::vector<FixtureItem> makeFixtureItems(Platform::ManagedObjectContext& context, TolvanCore::PasteboardHistory& history,
    Platform::Timestamp now);

} // namespace Tolvan::CardTesting
