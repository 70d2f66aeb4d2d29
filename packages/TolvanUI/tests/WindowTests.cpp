/*
 * Tests windows built from a style mask: the Qt flags the mask gives, the settings made by the
 * factory functions and the handling of the content view. The flag tests take their rows from a
 * table and check the mapping function against it, then a real window against the mapping. The
 * factories return a raw pointer that the caller owns, so those tests hold it in a unique_ptr.
 */
#include <TolvanUI/Window.h>

#include <Platform/WindowPresentation.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

// One mask with the flags that must all be set and those that must all be clear; a flag in neither
// column is not checked against the table.
struct FlagsCase {
    const char* name;
    StyleMask mask;
    Qt::WindowFlags present;
    Qt::WindowFlags absent;
};

// The maximize button comes with Resizable, not with Closable or Miniaturizable, so the settings
// window has two buttons and no third.
const FlagsCase kFlagsCases[] = {
    { "untitled_is_frameless", {}, Qt::FramelessWindowHint, Qt::WindowTitleHint | Qt::WindowCloseButtonHint },
    { "titled_alone_has_no_buttons", StyleMaskBit::Titled, Qt::WindowTitleHint | Qt::CustomizeWindowHint,
        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint },
    { "closable", StyleMaskBit::Titled | StyleMaskBit::Closable, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint },
    { "settings_window", StyleMaskBit::Titled | StyleMaskBit::Closable | StyleMaskBit::Miniaturizable | StyleMaskBit::FullSizeContentView,
        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint | Qt::FramelessWindowHint },
    { "resizable_can_maximize", StyleMaskBit::Titled | StyleMaskBit::Resizable, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint },
};

class WindowFlagsTest : public testing::TestWithParam<FlagsCase> {};

TEST_P(WindowFlagsTest, MapsTheStyleMask)
{
    const auto flags = windowFlags(GetParam().mask);
    // Comparing with the whole of `present` requires every bit in it; a plain test for non-zero
    // would pass with one of them.
    EXPECT_EQ(flags & GetParam().present, GetParam().present);
    EXPECT_EQ(flags & GetParam().absent, Qt::WindowFlags());
    // Qt adds the system menu to windows with a close button.
    Window window(GetParam().mask);
    EXPECT_EQ(window.windowFlags() & ~Qt::WindowFlags(Qt::WindowSystemMenuHint), flags);
    EXPECT_TRUE(window.isWindow());
}

// GoogleTest appends the row's name to the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WindowFlagsTest, testing::ValuesIn(kFlagsCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowFactoryTest, MakeGivesTheAskedTypeWithATransparentTitleBar)
{
    std::unique_ptr<Panel> panel(makeWindow<Panel>(StyleMaskBit::Titled | StyleMaskBit::Closable,
        VisualEffectMaterial::UnderWindowBackground, WindowAnimationBehavior::AlertPanel));
    EXPECT_NE(dynamic_cast<Panel*>(panel.get()), nullptr);
    EXPECT_TRUE(panel->titlebarAppearsTransparent());
    EXPECT_EQ(panel->animationBehavior(), WindowAnimationBehavior::AlertPanel);
    EXPECT_EQ(panel->styleMask(), StyleMaskBit::Titled | StyleMaskBit::Closable);
}

TEST(WindowFactoryTest, FullSizeContentWindowMovesByItsBackgroundWithoutTitle)
{
    std::unique_ptr<Window> window(makeFullSizeContentWindow());
    window->setWindowTitle(QStringLiteral("Ignored"));
    // The title is set first, so hiding it has to blank a text that is already there.
    window->setTitleHidden(true);
    EXPECT_TRUE(Platform::isMovableByBackground(*window));
    EXPECT_TRUE(window->isTitleHidden());
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->styleMask(), StyleMaskBit::Titled | StyleMaskBit::FullSizeContentView);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST(WindowFactoryTest, PlainLeavesTheTitleBarOpaque)
{
    std::unique_ptr<Window> window(makePlainWindow(StyleMaskBit::Titled, WindowAnimationBehavior::DocumentWindow));
    EXPECT_FALSE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->animationBehavior(), WindowAnimationBehavior::DocumentWindow);
}

TEST(WindowTest, TheContentViewFillsTheWindowAndTheOldOneGoes)
{
    Window window;
    auto* first = new QLabel(QStringLiteral("First"));
    // The window gets no size of its own, so it has to take 120 × 40 from its content when shown.
    first->setFixedSize(120, 40);
    window.setContentView(first);
    window.show();
    EXPECT_EQ(window.size(), QSize(120, 40));
    QPointer<QWidget> old = first;
    window.setContentView(new QLabel(QStringLiteral("Second")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    QWidget* content = window.contentView();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->parentWidget(), &window);
}

} // namespace
} // namespace TolvanUI
