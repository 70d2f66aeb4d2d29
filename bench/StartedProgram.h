#pragma once

#include <Platform/SystemPasteboardItem.h>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace Platform {
class ManagedObjectContext;
class PersistentContainer;
class UserDefaults;
} // namespace Platform

namespace TolvanCore {
class PasteboardHistory;
}

namespace Tolvan {
class MainWindowController;
}

class QWidget;

namespace TolvanBench {

// What a started Tolvan holds before its panel is first shown, over a store
// file: the persistent stack with its search index, the undo manager, the
// history list, the history manager over an in-memory clipboard (copies go
// the whole capture road: the watcher's read, the ignore rules, the item
// builder, the history and the save) and the services the panel resolves,
// put in place of the container's own. Nothing of the panel is made.
//
// Main thread; lives inside one DI::withMocks scope, the first and only
// program of that scope (singletons the scope makes keep its services).
class StartedProgram {
public:
    // Over the store in `folder`: the one there, or a new one.
    explicit StartedProgram(const QString& folder);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // `count` older text items from the application in front, ten seconds
    // apart, added to the history and saved ten thousand at a time; then
    // settles. False when one could not be made or saved.
    bool fill(long count);
    // One copy by another program, read by the watcher and stored.
    void copy(std::vector<Platform::SystemPasteboardItem> items);
    // Copies the history manager announced as new items.
    long createdItems() const;
    // Runs the main queue's work and waits until the search index has read
    // every save: what is left then is what the program keeps.
    void settle();

    // The panel's controller as the shell makes it on its first show:
    // offscreen, without a compositor, its menus plain ones.
    std::unique_ptr<Tolvan::MainWindowController> makePanel() const;

    Platform::ManagedObjectContext& view() const;
    Platform::PersistentContainer& container() const;
    TolvanCore::PasteboardHistory& history() const;
    const std::shared_ptr<Platform::UserDefaults>& defaults() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

// A store folder whose history holds `count` text items, filled on first use
// (in a DI scope of its own: call it outside one) and kept until the process
// ends; see largeStore. Empty when it could not be filled.
QString filledStore(long count);

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget);
    int paints { 0 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the panel and turns the event loop until its list has painted its
// first cards; false when none showed within 10 s.
bool showAndWaitForCards(Tolvan::MainWindowController& panel);

// A plain-text copy, different for every `index`.
Platform::SystemPasteboardItem textCopy(long index);
// A PNG copy of noise (it does not compress), different for every `seed`.
Platform::SystemPasteboardItem imageCopy(long seed, int width, int height);

// Resident memory of this process in MB, after handing freed heap pages
// back, so that the figure shows what is still held.
double residentMB();

} // namespace TolvanBench
