/*
 * Checks which applications the history can name as sources of its items. Three application
 * records are created in a real store, but only two have snippets pointing at them, and
 * recordedApplications() must return those two with their identifiers, names and pictures.
 */
#include "../ItemActionTestSupport.h"

#include <TolvanApp/Settings/RecordedApplications.h>

#include <TolvanCore/Application.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using RecordedApplicationsTest = ItemActionTesting::ItemActionTest;

TEST_F(RecordedApplicationsTest, GivesTheApplicationsItemsCameFromWithTheirNamesAndIcons)
{
    withStore([&] {
        QImage red(128, 128, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // The copy shares its pixels with red until fill() detaches it, so red keeps its colour.
        QImage blue = red;
        blue.fill(Qt::blue);
        TolvanCore::Application* script
            = TolvanCore::Application::create(QStringLiteral("Target.tcl"), QStringLiteral("Target.tcl"), red, view());
        TolvanCore::Application* editor
            = TolvanCore::Application::create(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), blue, view());
        // Its items are gone: nothing of it is left to exclude by.
        TolvanCore::Application::create(QStringLiteral("org.example.Gone"), QStringLiteral("Gone"), blue, view());
        TolvanCore::TextSnippet* copied = text(QStringLiteral("from the script"));
        copied->setSourceApplication(script);
        copied->addToList(history());
        TolvanCore::TextSnippet* edited = text(QStringLiteral("from the editor"));
        edited->setSourceApplication(editor);
        edited->addToList(history());

        std::vector<ExcludableApplication> found = recordedApplications(view());
        // Sorting makes the indices below independent of the order in which the store returns its
        // records. The comparison is by character code, so the capital T of Target.tcl comes
        // before the small o of org.example.Editor.
        std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.bundleIdentifier < b.bundleIdentifier; });
        ASSERT_EQ(found.size(), 2U);
        EXPECT_EQ(found[0].bundleIdentifier, "Target.tcl");
        EXPECT_EQ(found[0].displayName, "Target.tcl");
        EXPECT_EQ(found[0].icon.pixelColor(64, 64), QColor(Qt::red));
        // A recorded application brings its picture along, so no icon name is given for a theme
        // lookup.
        EXPECT_TRUE(found[0].iconName.isEmpty());
        EXPECT_EQ(found[1].bundleIdentifier, "org.example.Editor");
        EXPECT_EQ(found[1].displayName, "Editor");
        EXPECT_EQ(found[1].icon.pixelColor(64, 64), QColor(Qt::blue));
    });
}

} // namespace
} // namespace Tolvan
