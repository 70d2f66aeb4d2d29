/*
 * Checks a bottom sheet from presentation to dismissal on a real window. Content inside the sheet
 * asks for a dismiss action, and gets either one stored on a widget above it or a fallback that
 * closes the sheet. The fixture counts dismissals to show that closing is reported once, and keeps
 * guarded pointers to the content because each presentation makes it anew.
 */
#include <TolvanUI/BottomSheet.h>

#include <Platform/Sheet.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

// A window presenting a bottom sheet whose content has a button.
class BottomSheetTest : public testing::Test {
protected:
    BottomSheetTest()
    {
        m_window.resize(800, 600);
        m_window.show();
    }

    // Called by the sheet for its content. It repoints m_content and m_button at the newest
    // widgets, so a test that needs the earlier ones must copy the pointer first.
    QWidget* makeContent()
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Sheet")));
        m_button = new QPushButton(QStringLiteral("Close"));
        layout->addWidget(m_button);
        m_content = content;
        return content;
    }

    QWidget m_window;
    // QPointer goes null when the widget is deleted, which is how a test sees that the old content
    // is gone.
    QPointer<QWidget> m_content;
    QPointer<QPushButton> m_button;
    int m_dismissals { 0 };
    // Comes after m_window and m_dismissals because its initializer uses the window and its
    // callback the counter, and members are initialized in order of declaration.
    BottomSheet* m_sheet { new BottomSheet(m_window, [this] { return makeContent(); }, [this] { ++m_dismissals; }) };
};

TEST_F(BottomSheetTest, PresentsA480WideWindowModalSheetOverTheWindow)
{
    m_sheet->setPresented(true);
    ASSERT_TRUE(m_sheet->isPresented());
    QDialog* sheet = m_sheet->sheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), BottomSheet::kWidth);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(Platform::attachedSheet(m_window), sheet);
    EXPECT_EQ(sheet->frameGeometry().center(), m_window.frameGeometry().center());
}

TEST_F(BottomSheetTest, WithNoActionStoredTheContentClosesItsSheet)
{
    m_sheet->setPresented(true);
    const BottomSheetDismissAction dismiss = bottomSheetDismiss(*m_button);
    dismiss();
    EXPECT_FALSE(m_sheet->isPresented());
    EXPECT_EQ(m_dismissals, 1);
    EXPECT_EQ(Platform::attachedSheet(m_window), nullptr);
    // The action outlives the presentation it closed. Calling it again must neither fail nor count
    // a second dismissal.
    dismiss();
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(BottomSheetTest, AStoredActionRunsAloneAndLeavesTheSheet)
{
    m_sheet->setPresented(true);
    int stored = 0;
    // Stored on the content but read from the button inside it, so the lookup has to go up through
    // the parents.
    setBottomSheetDismiss(*m_content, BottomSheetDismissAction { [&] { ++stored; } });
    bottomSheetDismiss(*m_button)();
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(m_sheet->isPresented());
    EXPECT_EQ(m_dismissals, 0);
}

// What the action does is settled when it is read. One read before anything was stored keeps
// closing the sheet, whatever is stored later.
TEST_F(BottomSheetTest, AnActionReadBeforeOneIsStoredStillFallsBack)
{
    m_sheet->setPresented(true);
    const BottomSheetDismissAction early = bottomSheetDismiss(*m_button);
    int stored = 0;
    setBottomSheetDismiss(*m_content, BottomSheetDismissAction { [&] { ++stored; } });
    early();
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(m_sheet->isPresented());
}

// The search upward from the button must end at the sheet and not go on to the presenting window.
TEST_F(BottomSheetTest, TheWindowsActionDoesNotReachIntoTheSheet)
{
    int windowAction = 0;
    setBottomSheetDismiss(m_window, BottomSheetDismissAction { [&] { ++windowAction; } });
    m_sheet->setPresented(true);
    bottomSheetDismiss(*m_button)();
    EXPECT_EQ(windowAction, 0);
    EXPECT_FALSE(m_sheet->isPresented());
}

TEST_F(BottomSheetTest, UnpresentingEndsOnceAndAFreshContentComesNextTime)
{
    m_sheet->setPresented(true);
    QPointer<QWidget> first = m_content;
    m_sheet->setPresented(false);
    m_sheet->setPresented(false);
    EXPECT_EQ(m_dismissals, 1);
    // No event loop runs here, so deferred deletions are delivered by hand before checking that
    // the first content is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    m_sheet->setPresented(true);
    EXPECT_NE(m_content, nullptr);
    EXPECT_TRUE(m_sheet->isPresented());
}

} // namespace
} // namespace TolvanUI
