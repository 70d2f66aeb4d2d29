#include <Platform/ApplicationResolver.h>
#include <Platform/TerminalEmulators.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

using namespace Platform;

namespace {

struct TerminalCase {
    const char* name;
    // A desktop file "org.example.App.desktop" whose StartupWMClass is
    // "App", or none.
    const char* desktopFileCategories;
    const char* windowClassName;
    bool isTerminal;
};

const TerminalCase kTerminalCases[] = {
    { "categories_name_a_terminal", "System;TerminalEmulator;", "App", true },
    { "categories_without_trailing_semicolon", "TerminalEmulator", "App", true },
    { "other_categories", "Utility;TextEditor;", "App", false },
    { "category_is_matched_whole", "TerminalEmulators;", "App", false },
    { "known_terminal_class_without_desktop_file", nullptr, "XTerm", true },
    { "terminal_class_in_other_case", nullptr, "alacritty", true },
    { "unknown_class_without_desktop_file", nullptr, "Gedit", false },
    { "no_class_at_all", nullptr, "", false },
};

class TerminalEmulatorTest : public testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalEmulatorTest, KnowsTerminalsByCategoryOrWindowClass)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (const char* categories = GetParam().desktopFileCategories) {
        QFile file(folder.filePath("org.example.App.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=App\nExec=app\nStartupWMClass=App\nCategories=")
            + categories + "\n");
    }
    ApplicationResolver resolver({ folder.path() }, QLocale::c());
    WindowApplicationHints hints;
    hints.windowClassName = QString::fromUtf8(GetParam().windowClassName);
    hints.windowClassInstance = hints.windowClassName.toLower();
    const ApplicationIdentity identity = resolver.resolve(hints);
    EXPECT_EQ(isTerminalEmulator(resolver.categories(identity.bundleIdentifier), identity.windowClassName),
        GetParam().isTerminal);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalEmulatorTest, testing::ValuesIn(kTerminalCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
