#include <TolvanUI/ReorderableStackView.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AnimatedProperties.h>

#include "ScreenGrab.h"

#include <MainLoop.h>

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TolvanUI {
namespace {

using Platform::runMainLoopUntil;

QPalette darkTabPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xf6));
    return palette;
}

// A window with a row of four tab-like labels, the owner side wired as the
// main panel's tab strip would be: the drag image is the tab's snapshot.
struct TabStrip {
    TabStrip()
    {
        window.setWindowTitle(QStringLiteral("Tolvan"));
        window.setGeometry(200, 150, 460, 120);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("Drag a tab sideways to reorder")));
        stack = new ReorderableStackView;
        stack->setSpacing(6);
        for (const char* name : { "History", "Work", "Links", "Snippets" }) {
            auto* tab = new QLabel(QString::fromLatin1(name));
            tab->setObjectName(QString::fromLatin1(name));
            tab->setStyleSheet(QStringLiteral("QLabel { background: palette(button); color: palette(button-text);"
                                              " border: 1px solid palette(mid); border-radius: 6px; padding: 5px 14px; }"));
            stack->addArrangedSubview(tab);
        }
        column->addWidget(stack, 0, Qt::AlignLeft);
        column->addStretch();
        stack->setOnBeginMoving([this](int index) -> std::optional<QImage> {
            calls.push_back("begin " + std::to_string(index));
            return snapshotImage(*stack->arrangedSubviews().at(index));
        });
        stack->setOnCommitMoving([this](int from, int to) { calls.push_back("commit " + std::to_string(from) + " " + std::to_string(to)); });
        stack->setOnCancelMoving([this](int from) { calls.push_back("cancel " + std::to_string(from)); });
    }

    QString order() const
    {
        QStringList names;
        for (QWidget* view : stack->arrangedSubviews())
            names << view->objectName();
        return names.join(QLatin1Char(','));
    }

    QPoint centre(int index) const
    {
        QWidget* tab = stack->arrangedSubviews().at(index);
        return tab->mapToGlobal(tab->rect().center());
    }

    QWidget window;
    ReorderableStackView* stack = nullptr;
    std::vector<std::string> calls;
};

// The screen around the window, where the drag image travels too.
QImage grabAround(QWidget& window)
{
    return grabScreenAfterPainting({ &window }, window.frameGeometry().adjusted(-16, -16, 16, 16));
}

QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR") ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
                                                                               : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// What the row has heard of the pointer: the press, and where the last
// move or drag event put it, on the screen.
class PointerHeard final : public QObject {
public:
    explicit PointerHeard(QWidget& view)
        : m_view(view)
    {
        view.installEventFilter(this);
    }

    bool pressed = false;
    std::optional<QPoint> at;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressed = true;
            break;
        case QEvent::MouseMove:
            at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            at = m_view.mapToGlobal(static_cast<QDragMoveEvent*>(event)->position().toPoint());
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget& m_view;
};

// Moves the X server's pointer one step at a time, each step's xdotool
// started only once the step before has been heard, and runs each step's
// action then. Driven by a timer, so it goes on inside Qt's drag loop,
// which the drag's first move starts inside that move's event.
class PointerScript final : public QObject {
public:
    struct Step {
        QStringList xdotool; // none: only waits
        std::function<bool()> heard;
        std::function<void()> then = [] { };
    };

    explicit PointerScript(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_tick, &QTimer::timeout, this, [this] { advance(); });
        m_tick.start(5);
    }

    bool isDone() const { return m_next == m_steps.size() && m_waited; }
    bool toolFailed() const { return m_toolFailed; }

private:
    void advance()
    {
        if (m_tool.state() != QProcess::NotRunning || isDone())
            return;
        if (m_next > 0 && !m_waited) {
            if (m_tool.exitStatus() != QProcess::NormalExit || m_tool.exitCode() != 0)
                m_toolFailed = true;
            if (!m_steps[m_next - 1].heard())
                return;
            m_waited = true;
            m_steps[m_next - 1].then();
        }
        if (m_next == m_steps.size())
            return;
        const Step& step = m_steps[m_next++];
        m_waited = false;
        if (!step.xdotool.isEmpty())
            m_tool.start(QStringLiteral("xdotool"), step.xdotool);
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_waited = false;
    bool m_toolFailed = false;
    QProcess m_tool;
    QTimer m_tick;
};

QStringList moveTo(QPoint at)
{
    return { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()) };
}

bool isAnimatingAFrame(const ReorderableStackView& stack)
{
    const auto views = stack.arrangedSubviews();
    return std::any_of(views.begin(), views.end(),
        [](const QWidget* view) { return Platform::isAnimating(*view, Platform::kFrameKey); });
}

// A real pointer presses the first tab, drags it past the second tab's
// middle, holds there and lets go over the row: Qt's own drag loop runs, the
// row reorders live and the owner hears one commit. The screen is written
// mid-drag and after, in light and dark, for a person to look at.
TEST(ReorderableStackViewX11Test, ARealDragPastTheNeighboursMiddleCommitsTheMove)
{
    using namespace std::chrono_literals;
    QTemporaryDir temporary;
    const QString folder = screenshotFolder(temporary);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkTabPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        TabStrip strip;
        strip.window.show();
        ASSERT_TRUE(runMainLoopUntil([&] { return strip.window.isActiveWindow(); }, Platform::kWindowManagerDeadline));
        PointerHeard heard(*strip.stack);

        const QPoint start = strip.centre(0);
        QWidget* second = strip.stack->arrangedSubviews().at(1);
        const QPoint end = second->mapToGlobal(QPoint(second->width() * 3 / 4, second->height() / 2));
        bool grabbedMidDrag = false;
        QWidget* dragged = nullptr;
        std::vector<PointerScript::Step> steps {
            { moveTo(start), [] { return true; } }, // --sync: the press that follows is here
            { { QStringLiteral("mousedown"), QStringLiteral("1") }, [&] { return heard.pressed; } },
        };
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = start + (end - start) * step / 6;
            steps.push_back({ moveTo(at), [&heard, at] { return heard.at == at; } });
        }
        // Held still while the row has made room and settled, for the picture.
        steps.push_back({ {},
            [&] {
                return strip.stack->draggingView() && strip.order().startsWith(QStringLiteral("Work,History"))
                    && !isAnimatingAFrame(*strip.stack);
            },
            [&] {
                dragged = strip.stack->draggingView();
                grabbedMidDrag = true;
                EXPECT_EQ(Platform::alpha(*dragged), 0.0);
                EXPECT_TRUE(grabAround(strip.window).save(
                    folder + QStringLiteral("/reorder-mid-drag-") + suffix + QStringLiteral(".png")));
            } });
        steps.push_back({ { QStringLiteral("mouseup"), QStringLiteral("1") }, [&] { return !strip.stack->draggingView(); } });
        PointerScript pointer(std::move(steps));
        QTimer::singleShot(60s, [] {
            // A drag that never ends would hang the test; Escape cancels it.
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return pointer.isDone(); }, 90s));

        EXPECT_FALSE(pointer.toolFailed());
        EXPECT_TRUE(grabbedMidDrag);
        EXPECT_EQ(strip.calls, (std::vector<std::string> { "begin 0", "commit 0 1" }));
        EXPECT_EQ(strip.order(), QStringLiteral("Work,History,Links,Snippets"));
        ASSERT_NE(dragged, nullptr);
        EXPECT_EQ(dragged->objectName(), QStringLiteral("History"));
        EXPECT_EQ(Platform::alpha(*dragged), 1.0);
        ASSERT_TRUE(runMainLoopUntil([&] { return !isAnimatingAFrame(*strip.stack); }));
        EXPECT_TRUE(grabAround(strip.window).save(
            folder + QStringLiteral("/reorder-after-") + suffix + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace TolvanUI
