#include <Platform/ModalRun.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QEventLoop>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Platform {

namespace {

struct Run {
    QEventLoop* loop;
    int response;
    bool stopped;
};

std::vector<Run*>& runs()
{
    static std::vector<Run*> stack;
    return stack;
}

} // namespace

int runModalLoop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QEventLoop loop;
    Run run { &loop, ModalResponse::kCancel, false };
    runs().push_back(&run);
    // Events the loop must not take (user input to other windows) are kept
    // out by the window's modality, not by the loop.
    if (!run.stopped)
        loop.exec(QEventLoop::DialogExec);
    runs().erase(std::find(runs().begin(), runs().end(), &run));
    return run.response;
}

int runModal(QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (window.windowModality() != Qt::ApplicationModal) {
        // Modality takes effect when the window is shown.
        const bool wasVisible = window.isVisible();
        if (wasVisible)
            window.hide();
        window.setWindowModality(Qt::ApplicationModal);
    }
    if (!window.isVisible())
        centerOnScreen(window);
    showAndActivate(window);
    return runModalLoop();
}

void stopModal(int response)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (runs().empty())
        return;
    Run* run = runs().back();
    if (run->stopped)
        return;
    run->stopped = true;
    run->response = response;
    run->loop->exit(0);
}

int modalRunDepth() { return static_cast<int>(runs().size()); }

} // namespace Platform
