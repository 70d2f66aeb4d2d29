/*
 * Checks the life of a sheet: beginSheet ties a window to its parent, endSheet reports a response
 * and undoes the tie. The fixture gives each test a shown parent and a hidden, unattached window.
 * Handlers append to m_responses, so a test can check how often a sheet reported as well as what.
 */
#include <Platform/ModalRun.h>
#include <Platform/Sheet.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Platform {
namespace {

class SheetTest : public testing::Test {
protected:
    SheetTest()
    {
        m_parent.setGeometry(100, 100, 600, 400);
        m_parent.show();
        m_sheet->resize(200, 100);
    }

    QWidget m_parent;
    // Declared after m_parent, so destroyed first: a sheet still attached when a test ends is gone
    // before the parent, whose destructor deletes the children it still has.
    std::unique_ptr<QWidget> m_sheet { std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowCloseButtonHint) };
    std::vector<int> m_responses;
};

TEST_F(SheetTest, AttachesWindowModalAndCentred)
{
    ASSERT_TRUE(beginSheet(*m_sheet, m_parent, [this](int response) { m_responses.push_back(response); }));
    EXPECT_EQ(attachedSheet(m_parent), m_sheet.get());
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_TRUE(m_sheet->isWindow());
    EXPECT_EQ(m_sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(m_sheet->windowType(), Qt::Dialog);
    EXPECT_EQ(m_sheet->frameGeometry().center(), m_parent.frameGeometry().center());
}

TEST_F(SheetTest, APlainEndingReportsStopOnceAndDetaches)
{
    ASSERT_TRUE(beginSheet(*m_sheet, m_parent, [this](int response) { m_responses.push_back(response); }));
    endSheet(*m_sheet);
    // The second call finds no sheet running and must change nothing; a second report would make
    // m_responses two entries long.
    endSheet(*m_sheet);
    EXPECT_EQ(m_responses, (std::vector<int> { ModalResponse::kStop }));
    EXPECT_EQ(attachedSheet(m_parent), nullptr);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(m_sheet->parentWidget(), nullptr);
    EXPECT_EQ(m_sheet->windowType(), Qt::Window);
    EXPECT_EQ(m_sheet->windowModality(), Qt::NonModal);
}

TEST_F(SheetTest, AParentHoldsOneSheetAtATime)
{
    QWidget second;
    ASSERT_TRUE(beginSheet(*m_sheet, m_parent));
    EXPECT_FALSE(beginSheet(second, m_parent));
    EXPECT_EQ(second.parentWidget(), nullptr);
    // The refusal also covers the sheet that is already attached, not just another one.
    EXPECT_FALSE(beginSheet(*m_sheet, m_parent));
    endSheet(*m_sheet, ModalResponse::kOK);
    EXPECT_TRUE(beginSheet(second, m_parent));
    endSheet(second, ModalResponse::kOK);
}

} // namespace
} // namespace Platform
