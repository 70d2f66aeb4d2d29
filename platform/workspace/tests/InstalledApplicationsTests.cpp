#include <Platform/ApplicationResolver.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Platform;

namespace {

// A user and a system applications folder of their own, the user's first.
class InstalledApplicationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(user()));
        ASSERT_TRUE(QDir().mkpath(system()));
    }

    QString user() const { return m_root.filePath(QStringLiteral("home/applications")); }
    QString system() const { return m_root.filePath(QStringLiteral("usr/applications")); }
    QString marker() const { return m_root.filePath(QStringLiteral("ran")); }

    static void write(const QString& folder, const QString& name, const QByteArray& content)
    {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }

    QTemporaryDir m_root;
};

std::vector<QString> ids(const std::vector<InstalledApplication>& applications)
{
    std::vector<QString> result;
    for (const InstalledApplication& application : applications)
        result.push_back(application.bundleIdentifier);
    return result;
}

TEST_F(InstalledApplicationsTest, ListsOnlyShownApplicationsAndTheUsersFileWins)
{
    const QByteArray exec = "Exec=sh -c 'touch " + marker().toUtf8() + "'\nTryExec=sh\n";
    write(system(), "org.example.Vault.desktop",
        "[Desktop Entry]\nType=Application\nName=Vault\nIcon=vault\n" + exec);
    write(system(), "org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=System Editor\n");
    write(user(), "org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=My Editor\nIcon=/x.png\n");
    write(system(), "org.example.Helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    write(system(), "org.example.Gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\n");
    // The user deleted the system's entry the desktop-entry way.
    write(user(), "org.example.Gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write(system(), "org.example.Site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    write(system(), "org.example.NoType.desktop", "[Desktop Entry]\nName=No Type\n");
    write(system(), "org.example.Broken.desktop", "Type=Application\nName=Broken\n");
    write(system(), "org.example.Nameless.desktop", "[Desktop Entry]\nType=Application\n");
    write(system(), "org.example.Latin1.desktop", "[Desktop Entry]\nType=Application\nName=Caf\xe9\n");

    ApplicationResolver resolver({ user(), system() }, QLocale::c());
    const std::vector<InstalledApplication> listed = resolver.installedApplications();

    EXPECT_EQ(ids(listed), (std::vector<QString> { "org.example.Editor", "org.example.Vault" }));
    EXPECT_EQ(listed[0], (InstalledApplication { "org.example.Editor", "My Editor", "/x.png" }));
    EXPECT_EQ(listed[1], (InstalledApplication { "org.example.Vault", "Vault", "vault" }));
    // A stored id of an unlisted entry still resolves to its name; a deleted
    // or missing one does not.
    EXPECT_EQ(resolver.application("org.example.Helper").value_or(InstalledApplication {}).name, "Helper");
    EXPECT_EQ(resolver.application("org.example.Gone"), std::nullopt);
    EXPECT_EQ(resolver.application("com.example.Missing"), std::nullopt);
    // Files are read, never run.
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

// A text editor installs its settings dialog as a second entry with its
// icon, for a desktop's settings manager: the editor is listed once. A
// settings tool with an icon of its own is an application like any other,
// and so is a dialog whose program is not listed.
TEST_F(InstalledApplicationsTest, ListsAProgramOnceBesideItsSettingsDialog)
{
    write(system(), "org.xfce.mousepad.desktop",
        "[Desktop Entry]\nType=Application\nName=Mousepad\nIcon=org.xfce.mousepad\nCategories=Utility;TextEditor;GTK;\n");
    write(system(), "org.xfce.mousepad-settings.desktop",
        "[Desktop Entry]\nType=Application\nName=Text Editor Settings\nIcon=org.xfce.mousepad\n"
        "Categories=XFCE;GTK;Settings;DesktopSettings;X-XFCE-SettingsDialog;\nNotShowIn=GNOME;\n");
    write(system(), "org.example.Display.desktop",
        "[Desktop Entry]\nType=Application\nName=Display\nIcon=preferences-desktop-display\nCategories=Settings;\n");
    write(system(), "org.example.Viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer\nNoDisplay=true\n");
    write(system(), "org.example.Viewer-settings.desktop",
        "[Desktop Entry]\nType=Application\nName=Viewer Settings\nIcon=viewer\nCategories=Settings;\n");

    ApplicationResolver resolver({ user(), system() }, QLocale::c());
    EXPECT_EQ(ids(resolver.installedApplications()),
        (std::vector<QString> { "org.example.Display", "org.example.Viewer-settings", "org.xfce.mousepad" }));
    // The dialog's own id still names it.
    EXPECT_EQ(resolver.application("org.xfce.mousepad-settings").value_or(InstalledApplication {}).name,
        "Text Editor Settings");
}

TEST_F(InstalledApplicationsTest, ANewFileShowsAtTheNextScan)
{
    ApplicationResolver resolver({ user(), system() }, QLocale::c());
    EXPECT_TRUE(resolver.installedApplications().empty());
    write(user(), "org.example.New.desktop", "[Desktop Entry]\nType=Application\nName=New\n");
    EXPECT_EQ(ids(resolver.installedApplications()), std::vector<QString> { "org.example.New" });
}

} // namespace
