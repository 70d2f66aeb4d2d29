#include <TolvanApp/Settings/SettingsPane.h>
#include <TolvanApp/Settings/SidebarView.h>
#include <TolvanApp/Settings/SidebarViewModel.h>

#include <TolvanUI/ColorOperations.h>

#include <TolvanPlatform/URL.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <string>
#include <unordered_set>

namespace Tolvan {
namespace {

const SidebarItem kGeneral { SettingsPaneID::General, "gearshape", "General", false };

struct ItemCase {
    const char* name;
    SidebarItem other;
    bool equal;
};

const ItemCase kItemCases[] = {
    { "same_fields", kGeneral, true },
    { "badge_differs", { SettingsPaneID::General, "gearshape", "General", true }, false },
    { "id_differs", { SettingsPaneID::Rules, "gearshape", "General", false }, false },
    { "symbol_differs", { SettingsPaneID::General, "keyboard", "General", false }, false },
    { "title_differs", { SettingsPaneID::General, "gearshape", "Allgemein", false }, false },
};

class SidebarItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(SidebarItemTest, EqualOnlyWhenAllFourFieldsAgreeAndHashesFollow)
{
    const SidebarItem& other = GetParam().other;
    EXPECT_EQ(kGeneral == other, GetParam().equal);
    std::unordered_set<SidebarItem> set { kGeneral };
    EXPECT_EQ(set.count(other), GetParam().equal ? 1U : 0U);
    if (GetParam().equal) {
        EXPECT_EQ(qHash(kGeneral), qHash(other));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SidebarItemTest, testing::ValuesIn(kItemCases),
    [](const auto& row) { return std::string(row.param.name); });

class SilentPane final : public SettingsPane {
public:
    SettingsPaneID id() const override { return SettingsPaneID::Rules; }
    SidebarItem sidebarItem() const override { return { SettingsPaneID::Rules, "arrow.triangle.branch", "Rules", false }; }
    QWidget* makeView() override { return nullptr; }
};

TEST(SettingsPaneTest, TheDefaultItemStreamNeverEmitsAndHelpIsNoPane)
{
    SilentPane pane;
    int emitted = 0;
    auto subscription = pane.sidebarItemPublisher().sink([&](const SidebarItem&) { ++emitted; });
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(SidebarItem::help().id, SettingsPaneID::Help);
    EXPECT_EQ(SidebarItem::help().iconSymbolName, "questionmark.circle");
    EXPECT_EQ(SidebarItem::help().title, "Help Center");
}

TEST(SidebarViewModelTest, SelectionStartsFirstFollowsItsEntryAndHelpKeepsIt)
{
    std::vector<QUrl> opened;
    const SidebarItem rules { SettingsPaneID::Rules, "arrow.triangle.branch", "Rules", false };
    SidebarViewModel model({ kGeneral, rules }, [&](const QUrl& url) { opened.push_back(url); });
    ASSERT_EQ(model.selectedItem().value(), kGeneral);

    // A badge change makes a new item of the same id: the selection moves to it.
    SidebarItem badged = kGeneral;
    badged.hasBadge = true;
    model.setItems({ badged, rules });
    EXPECT_EQ(model.selectedItem().value(), badged);

    // An id missing from the new list keeps the old selection.
    model.setItems({ rules });
    EXPECT_EQ(model.selectedItem().value(), badged);

    model.openHelpCenter();
    EXPECT_EQ(opened, std::vector<QUrl> { TolvanPlatform::URL::helpCenter() });
    EXPECT_EQ(model.selectedItem().value(), badged);

    SidebarViewModel empty({}, [](const QUrl&) { });
    EXPECT_EQ(empty.selectedItem().value(), std::nullopt);
}

// On a desktop whose selection is a light blue under white text (Breeze
// Dark's), the selected row's title takes the colour that reads on the
// selection; the others keep the label's.
TEST(SidebarViewTest, TheSelectedRowsTitleReadsOnTheSelection)
{
    const SidebarItem rules { SettingsPaneID::Rules, "arrow.triangle.branch", "Rules", false };
    SidebarViewModel model({ kGeneral, rules }, [](const QUrl&) { });
    QPalette scheme;
    scheme.setColor(QPalette::Window, QColor(49, 54, 59));
    scheme.setColor(QPalette::WindowText, QColor(252, 252, 252));
    scheme.setColor(QPalette::Base, QColor(35, 38, 41));
    scheme.setColor(QPalette::Highlight, QColor(61, 174, 233));
    scheme.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    // The test's palette goes when the test does, however it ends.
    const struct PaletteGuard {
        QPalette saved = QApplication::palette();
        ~PaletteGuard() { QApplication::setPalette(saved); }
    } guard;
    QApplication::setPalette(scheme);
    {
        SidebarView view(model);
        const auto title = [&](int row) {
            return view.list()->itemWidget(view.list()->item(row))->findChild<QLabel*>();
        };
        // On the selection's colour only while the list has the keyboard in
        // the active window; else on a faint tint, in the label's colour.
        const auto checkRows = [&](int selected) {
            const bool onHighlight = view.isActiveWindow() && view.list()->hasFocus();
            SCOPED_TRACE(onHighlight ? "on the selection" : "on a tint");
            const QColor highlight = view.list()->palette().color(QPalette::Active, QPalette::Highlight);
            const QLabel* chosen = title(selected);
            const QLabel* other = title(1 - selected);
            const QColor chosenColour = chosen->palette().color(chosen->foregroundRole());
            if (onHighlight) {
                EXPECT_GE(TolvanUI::contrastRatio(chosenColour, highlight), TolvanUI::kLegibleContrastRatio)
                    << chosen->text().toStdString();
            } else {
                EXPECT_EQ(chosenColour, QColor(252, 252, 252));
            }
            EXPECT_EQ(other->palette().color(other->foregroundRole()), QColor(252, 252, 252));
        };
        for (const int selected : { 0, 1 }) {
            model.setSelectedItem(selected == 0 ? kGeneral : rules);
            checkRows(selected);
        }
        // Active with the keyboard, the list draws the selection in its
        // light blue; with the keyboard elsewhere, a tint again.
        auto* elsewhere = new QLineEdit(&view);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.list()->setFocus();
        ASSERT_TRUE(view.list()->hasFocus());
        checkRows(1);
        elsewhere->setFocus();
        ASSERT_FALSE(view.list()->hasFocus());
        checkRows(1);
    }
}

} // namespace
} // namespace Tolvan
