/*
 * Drives the paste stack from copy to paste without a real keyboard, clipboard or clock. A copy is
 * saved to the history and announced by a notification, which adds a row; a press on the recording
 * shortcut monitor then writes the first row to the fake clipboard and, as the manual scheduler
 * advances, posts one keystroke. The stack holds Ctrl+V just while it has rows and no paste is
 * running. Later tests look at the rows' content, the window's size and the direction button,
 * where layout has to settle before anything is measured.
 */
#include <TolvanApp/Shell/TolvanStackViewController.h>

#include <TolvanApp/DirectZorirAction.h>
#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Shell/TolvanStackSnippetCell.h>
#include <TolvanApp/Shell/TolvanStackWindowController.h>

#include "../ItemActionTestSupport.h"
#include "ShellTestSupport.h"

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanUI/ColorOperations.h>

#include <Platform/AppearanceOverride.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

// Adds a recording shortcut monitor and a count of close requests to the item action fixture.
// GoogleTest builds a new fixture for each test, so both start afresh.
class TolvanStackTest : public ItemActionTesting::ItemActionTest {
protected:
    // Runs the body with a stack inside a prepared store. The stack is destroyed when the inner
    // lambda ends, before withStore returns.
    template<typename Body>
    void withStack(Body&& body)
    {
        withStore([&] {
            // Mocked before the stack is built, so that the stack finds this monitor whenever it
            // resolves one.
            TolvanDI::DI::mock(TolvanShortcut::globalShortcutMonitor,
                [this]() -> std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor> { return monitor; });
            auto stack = std::make_unique<TolvanStackViewController>(defaults, scheduler);
            QObject::connect(stack.get(), &TolvanStackViewController::closeRequested, [this] { ++closeRequests; });
            body(*stack);
        });
    }

    // A copy the history captured: the item goes to the top of the history,
    // then the capture's notification goes out.
    TolvanCore::Snippet* copy(const QString& content)
    {
        TolvanCore::TextSnippet* item = text(content);
        TolvanCore::ItemRepository().addItemsToHistory({ item }, history());
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions work only in functions that
        // return void.
        EXPECT_TRUE(TolvanCore::saveIfNeeded(view()));
        Platform::NotificationCenter::defaultCenter().post(
            TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, nullptr);
        return item;
    }

    // Texts in display order, the first being the one the next paste takes.
    static QStringList contents(const TolvanStackViewController& stack)
    {
        QStringList texts;
        for (TolvanCore::Snippet* item : stack.snippets())
            texts.push_back(stackRowContent(*item).text);
        return texts;
    }

    // Presses Ctrl+V as the user would and lets the paste run to its end:
    // the write, the window manager's answer, the keystroke, the margin.
    void pressZorir()
    {
        monitor->press(TolvanStackViewController::zorirShortcut());
        // The delay runs out first; after it the paste waits for the window manager to answer the
        // deactivation.
        scheduler.advance(DirectZorirAction::kDelay);
        typeIntoTheWindow();
        // Until this margin has passed the stack does not take Ctrl+V again, so a second press
        // made earlier would be lost.
        scheduler.advance(TolvanStackViewController::kPasteMargin);
    }
    // The middle part of a paste, kept apart so that a test can look at the state before it and
    // before the margin. A failed ASSERT here leaves only this helper; the calling test runs on.
    void typeIntoTheWindow()
    {
        ASSERT_TRUE(windows->answerDeactivation(true));
        scheduler.advance(Platform::Duration(0.1));
    }

    // Reads the first written item only. The result is empty both when nothing was written and
    // when that item carries no plain text, so compare it with a text that is not empty.
    QString lastWrittenText() const
    {
        if (clipboard->lastWrittenItems().empty())
            return {};
        return QString::fromUtf8(clipboard->lastWrittenItems().front().data("public.utf8-plain-text").value_or(""));
    }

    // Declared before the monitor, whose initializer uses it: members are initialized in the order
    // of their declaration.
    ShellTesting::EventLog monitorLog;
    std::shared_ptr<ShellTesting::RecordingShortcutMonitor> monitor
        = std::make_shared<ShellTesting::RecordingShortcutMonitor>(monitorLog);
    int closeRequests { 0 };
};

TEST_F(TolvanStackTest, TopPastesNewestFirstAndClosesAfterTheLast)
{
    withStack([&](TolvanStackViewController& stack) {
        EXPECT_TRUE(stack.isPlaceholderVisible());
        EXPECT_FALSE(stack.holdsZorirShortcut()) << "empty: Ctrl+V reaches the front application";
        copy("A");
        copy("B");
        copy("C");
        EXPECT_EQ(contents(stack), QStringList({ "C", "B", "A" }));
        EXPECT_FALSE(stack.isPlaceholderVisible());
        EXPECT_TRUE(stack.holdsZorirShortcut());

        QStringList pasted;
        for (int press = 0; press < 3; ++press) {
            pressZorir();
            pasted.push_back(lastWrittenText());
        }
        EXPECT_EQ(pasted, QStringList({ "C", "B", "A" }));
        EXPECT_EQ(keys->postedKeystrokes().size(), 3U);
        // One request for three pastes: the first two leave rows behind and must not ask to close.
        EXPECT_EQ(closeRequests, 1);
        EXPECT_FALSE(stack.holdsZorirShortcut());
        EXPECT_EQ(TolvanCore::ItemRepository().items(history())->numberOfElements(), 3) << "nothing new captured";
    });
}

TEST_F(TolvanStackTest, PressesDuringAPasteDoNothing)
{
    withStack([&](TolvanStackViewController& stack) {
        copy("A");
        copy("B");
        monitor->press(TolvanStackViewController::zorirShortcut());
        // press() gives false when nobody holds the shortcut. Were it still held, the stack would
        // catch the Ctrl+V it posts itself.
        EXPECT_FALSE(monitor->press(TolvanStackViewController::zorirShortcut()))
            << "Ctrl+V is let go while our own keystroke is on its way";
        scheduler.advance(DirectZorirAction::kDelay);
        // Calls the stack directly, past the shortcut, so the refusal has to come from the stack's
        // own state and not just from the released Ctrl+V.
        stack.pasteNext();
        EXPECT_FALSE(stack.holdsZorirShortcut()) << "the keystroke is not posted yet";
        // B was taken by the first press. Had the second press or pasteNext() counted, A would be
        // gone as well.
        EXPECT_EQ(contents(stack), QStringList({ "A" })) << "the early presses took nothing";
        typeIntoTheWindow();
        EXPECT_EQ(keys->postedKeystrokes().size(), 1U);
        // The keystroke has been posted by now, yet the shortcut comes back only after the margin.
        scheduler.advance(TolvanStackViewController::kPasteMargin);
        EXPECT_TRUE(stack.holdsZorirShortcut()) << "taken again once the keystroke is through";
        pressZorir();
        EXPECT_EQ(lastWrittenText(), "A");
    });
}

TEST_F(TolvanStackTest, BottomPastesInCopyOrderAndTheToggleReverses)
{
    withStack([&](TolvanStackViewController& stack) {
        copy("A");
        copy("B");
        copy("C");
        // The rows stood as C, B, A; toggling reverses those already there as well as deciding
        // where later copies go.
        stack.toggleStackDirection();
        EXPECT_EQ(contents(stack), QStringList({ "A", "B", "C" }));
        EXPECT_EQ(Settings::read(*defaults, Settings::stackDirection()), "bottom");
        copy("D");
        EXPECT_EQ(contents(stack), QStringList({ "A", "B", "C", "D" })) << "a new copy goes to the bottom";
        // The paste takes the first row in either direction. From A, B, C, D it takes A, and the
        // toggle below turns the remaining B, C, D into D, C, B.
        pressZorir();
        EXPECT_EQ(lastWrittenText(), "A");
        stack.toggleStackDirection();
        EXPECT_EQ(Settings::read(*defaults, Settings::stackDirection()), "top");
        EXPECT_EQ(contents(stack), QStringList({ "D", "C", "B" }));
    });
}

TEST_F(TolvanStackTest, EmptyTextReadsOnLightAndDarkWindows)
{
    withStack([&](TolvanStackViewController& stack) {
        ASSERT_TRUE(stack.isPlaceholderVisible());
        QLabel* empty = nullptr;
        // The label is found by its exact wording, so a changed text stops the test at the null
        // check instead of passing unchecked.
        for (QLabel* label : stack.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Copy something to add it to the stack"))
                empty = label;
        }
        ASSERT_NE(empty, nullptr);
        for (const auto appearance : { Platform::AppearanceName::Aqua, Platform::AppearanceName::DarkAqua }) {
            // The appearance changes on a stack that already exists, so the label's colors have to
            // follow and cannot be fixed at construction.
            Platform::setAppearanceOverride(&stack, appearance);
            // Asks for the role the label really paints with, since a widget may use another one
            // than WindowText.
            const QColor text = empty->palette().color(empty->foregroundRole());
            const QColor window = stack.palette().color(QPalette::Window);
            EXPECT_GE(TolvanUI::contrastRatio(text, window), TolvanUI::kLegibleContrastRatio)
                << Platform::Appearance(appearance).nameText().toStdString();
        }
    });
}

TEST_F(TolvanStackTest, GrowsToTenRowsThenScrolls)
{
    withStack([&](TolvanStackViewController& stack) {
        EXPECT_EQ(stack.visibleRowCount(), 1) << "one row high while empty";
        for (int index = 0; index < 11; ++index)
            copy(QString::number(index));
        // The limit of ten concerns the height alone: the eleventh item is kept in the stack and
        // in the list, and is reached by scrolling.
        EXPECT_EQ(stack.snippets().size(), 11U);
        EXPECT_EQ(stack.visibleRowCount(), 10);
        EXPECT_EQ(stack.tableView().height(), 10 * TolvanStackViewController::kRowHeight);
        EXPECT_EQ(stack.tableView().count(), 11);
    });
}

TEST_F(TolvanStackTest, DeletingTheOnlyRowLeavesItOpenAndFreesCtrlV)
{
    withStack([&](TolvanStackViewController& stack) {
        copy("A");
        // With one row the only valid index is 0; -1 and 1 are its nearest neighbors on either
        // side.
        stack.removeRow(-1);
        stack.removeRow(1);
        EXPECT_EQ(stack.snippets().size(), 1U) << "rows outside the stack are ignored";
        stack.removeRow(0);
        EXPECT_TRUE(stack.snippets().empty());
        EXPECT_TRUE(stack.isPlaceholderVisible());
        EXPECT_FALSE(stack.holdsZorirShortcut());
        // Emptying the stack by hand differs from pasting its last row, which does ask to close.
        EXPECT_EQ(closeRequests, 0);
        EXPECT_EQ(TolvanCore::ItemRepository().items(history())->numberOfElements(), 1) << "the item stays stored";
    });
}

TEST_F(TolvanStackTest, PlainTextSettingPastesPlainText)
{
    withStack([&](TolvanStackViewController&) {
        // Written after the stack was built, so the setting has to be seen by a stack that is
        // already open.
        Settings::write(*defaults, Settings::alwaysZorirAsPlainText(), true);
        TolvanCore::Snippet* item = link("https://example.org/page");
        ASSERT_NE(item, nullptr);
        // copy() makes text items only, so the link goes through the same steps by hand: add,
        // save, then notify.
        TolvanCore::ItemRepository().addItemsToHistory({ item }, history());
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));
        Platform::NotificationCenter::defaultCenter().post(
            TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, nullptr);
        pressZorir();
        ASSERT_EQ(clipboard->lastWrittenItems().size(), 1U);
        const QStringList types = clipboard->lastWrittenItems().front().types();
        EXPECT_TRUE(types.contains("public.utf8-plain-text"));
        EXPECT_FALSE(types.contains("public.url")) << "the link goes out as plain text only";
    });
}

TEST_F(TolvanStackTest, RowsShowEachKind)
{
    // A plain store is enough, because stackRowContent() needs just the item and no stack.
    withStore([&] {
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        // QImage::save() writes into an open device, so the buffer is opened first; the encoded
        // bytes end up in png.
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        TolvanCore::Snippet* image = TolvanCore::ImageSnippet::make({ typed(png, "public.png") }, view());
        TolvanCore::Snippet* color
            = TolvanCore::ColorSnippet::make({ typed("#a1b2c3", "public.utf8-plain-text") }, view());
        // Both make() results are dereferenced below, so a null one has to end the test here.
        ASSERT_TRUE(image && color);
        EXPECT_EQ(stackRowContent(*text("hello")), (StackRowContent { "icon.text", "hello" }));
        // The color was given in lower case; its row shows the digits in upper case and shares the
        // text icon.
        EXPECT_EQ(stackRowContent(*color), (StackRowContent { "icon.text", "#A1B2C3" }));
        EXPECT_EQ(stackRowContent(*link("https://example.org/a")), (StackRowContent { "icon.link", "https://example.org/a" }));
        // A file row shows the last part of the path, not the whole of it.
        EXPECT_EQ(stackRowContent(*file("/home/user/report.pdf")), (StackRowContent { "icon.file", "report.pdf" }));
        EXPECT_EQ(stackRowContent(*image), (StackRowContent { "icon.unknown", "Unknown" }));
        for (const char* name : { "icon.text", "icon.link", "icon.file", "icon.unknown" })
            EXPECT_FALSE(stackRowIcon(name, 16).toImage().isNull()) << name;
    });
}

// In the panel's own window: the window follows the rows as they come and
// go, so no band is left below them, and the header keeps its size.
TEST_F(TolvanStackTest, RowsAndHeaderKeepTheirSizesAsTheStackShrinks)
{
    // withStack() makes a bare view controller. The size of the window is in question here, so the
    // window controller makes the stack and the monitor is mocked again.
    withStore([&] {
        TolvanDI::DI::mock(TolvanShortcut::globalShortcutMonitor,
            [this]() -> std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor> { return monitor; });
        TolvanStackWindowController panel(defaults);
        panel.show([] { });
        TolvanStackViewController& stack = *panel.viewController();
        QWidget& window = *stack.window();
        auto* direction = stack.findChild<QToolButton*>(QStringLiteral("stackDirectionButton"));
        ASSERT_NE(direction, nullptr);
        const auto settled = [&] {
            // Qt passes layout changes on as posted events, and handling one can post another, so
            // a single turn might measure a half-finished layout.
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
        };
        settled();
        // Taken while the stack is empty and compared after each removal, so neither rows coming
        // nor rows going may move or resize the button.
        const QRect header = direction->geometry();
        // Below the last row, only the view's own bottom margin.
        const auto bandBelowRows = [&] {
            // Maps the list's bottom edge into window coordinates; what remains down to the
            // window's height is the band.
            return window.height() - stack.tableView().mapTo(&window, QPoint(0, stack.tableView().height())).y();
        };
        std::vector<int> heights;
        for (const char* content : { "A", "B", "C" }) {
            copy(content);
            settled();
            // heights[n - 1] is the window's height with n rows, which the removals below rely on.
            heights.push_back(window.height());
        }
        EXPECT_LT(heights[0], heights[1]);
        EXPECT_LT(heights[1], heights[2]);
        const int band = bandBelowRows();
        // Counts the rows left after each removal: three become two, compared with heights[1],
        // then one, compared with heights[0].
        for (int rows : { 2, 1 }) {
            stack.removeRow(0);
            settled();
            EXPECT_EQ(window.height(), heights[std::size_t(rows - 1)]) << rows << " rows";
            EXPECT_EQ(bandBelowRows(), band) << rows << " rows";
            EXPECT_EQ(direction->geometry(), header) << rows << " rows";
        }
    });
}

// The direction button's arrow points to the edge where a new copy goes.
TEST_F(TolvanStackTest, TheDirectionButtonShowsTheDirection)
{
    withStack([&](TolvanStackViewController& stack) {
        auto* direction = stack.findChild<QToolButton*>(QStringLiteral("stackDirectionButton"));
        ASSERT_NE(direction, nullptr);
        // Renders the icon anew at each call, so it shows the button's present state.
        const auto arrow = [&] { return direction->icon().pixmap(16, 16).toImage(); };
        // How much more is drawn in the upper half than in the lower: the
        // bar and the arrow's head sit at the end it points to.
        const auto upperWeight = [](const QImage& image) {
            long weight = 0;
            for (int y = 0; y < image.height(); ++y) {
                // Opacity counts as plus in the upper half and minus in the lower. In a 16 pixel
                // high image an opaque pixel in row 3 adds 255 and one in row 12 takes 255 away,
                // so an evenly spread picture comes to 0.
                for (int x = 0; x < image.width(); ++x)
                    weight += (y < image.height() / 2 ? 1 : -1) * qAlpha(image.pixel(x, y));
            }
            return weight;
        };
        const QImage top = arrow();
        ASSERT_FALSE(top.isNull());
        EXPECT_GT(upperWeight(top), 0) << "new copies on top";
        stack.toggleStackDirection();
        const QImage bottom = arrow();
        ASSERT_FALSE(bottom.isNull());
        EXPECT_LT(upperWeight(bottom), 0) << "new copies at the bottom";
        stack.toggleStackDirection();
        // QImage compares pixels, so two toggles have to bring back exactly the first picture.
        EXPECT_EQ(arrow(), top);
    });
}

// The strings are the ones kept in the settings. They match by exact case, and anything else gives
// nullopt, which leaves the choice of a fallback to the caller.
TEST(StackDirectionTest, RawValues)
{
    EXPECT_EQ(stackDirection("top"), StackDirection::top);
    EXPECT_EQ(stackDirection("bottom"), StackDirection::bottom);
    EXPECT_EQ(stackDirection("Top"), std::nullopt);
    EXPECT_EQ(stackDirection(""), std::nullopt);
    EXPECT_EQ(rawValue(StackDirection::bottom), "bottom");
}

} // namespace
} // namespace Tolvan
