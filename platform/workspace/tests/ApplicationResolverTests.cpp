/*
 * Checks how ApplicationResolver matches what a window says about itself to a desktop file, and
 * what identity it gives when none matches. The resolving tests write their desktop files below a
 * temporary root and pass those folders to the resolver, so the programs installed on the machine
 * play no part. Tables of rows cover the matching and the reading of names; single tests cover
 * files that appear between two calls and commands that must not run. The last fixture tests the
 * standard folder list, which comes from environment variables that it saves and restores.
 */
#include "WorkspaceTestSupport.h"

#include <Platform/ApplicationResolver.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <optional>

using namespace Platform;

namespace {

// Two applications folders, the user's before the system's, as the
// environment orders them.
class DesktopFolders {
public:
    // Both folders exist before a resolver is made; FolderThatAppearsLaterIsRead covers a folder
    // that does not.
    DesktopFolders()
    {
        makeFolder(user());
        makeFolder(system());
    }

    QString user() const { return m_root.filePath(QStringLiteral("home/applications")); }
    QString system() const { return m_root.filePath(QStringLiteral("usr/applications")); }
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    // The order is the precedence: a desktop file in the user's folder hides one with the same id
    // in the system's.
    QStringList folders() const { return { user(), system() }; }

    // Makes missing parent folders, so a relative path may name a subfolder. A failed assertion
    // returns from this function only; the test is marked as failed but the caller goes on.
    static void write(const QString& folder, const QString& relativePath, const QByteArray& content)
    {
        const QString path = folder + u'/' + relativePath;
        makeFolder(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when it goes out of scope, so the content is on disk by the time the
        // caller asks a resolver.
        ASSERT_EQ(file.write(content), content.size());
    }

private:
    QTemporaryDir m_root;
};

// Empty arguments leave their key out altogether, which is how a row gets a program without a
// StartupWMClass. The text ends in a newline inside the main group, so callers can append further
// keys such as "Exec=...".
QByteArray entry(const QByteArray& name, const QByteArray& wmClass = {}, const QByteArray& icon = {})
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name + "\n";
    if (!wmClass.isEmpty())
        text += "StartupWMClass=" + wmClass + "\n";
    if (!icon.isEmpty())
        text += "Icon=" + icon + "\n";
    return text;
}

// The instance comes first and the class second, the order in which WM_CLASS holds them.
WindowApplicationHints windowClass(const QString& instance, const QString& className)
{
    WindowApplicationHints hints;
    hints.windowClassInstance = instance;
    hints.windowClassName = className;
    return hints;
}

struct ResolveCase {
    const char* name;
    WindowApplicationHints hints;
    // The rows give the id, the display name, the icon and the window's class name, in that order.
    // The last comes from the window even when a desktop file matches: the web app's row expects
    // "Chromium".
    ApplicationIdentity expected;
};

// The folders of every row: a password manager known by its StartupWMClass,
// an editor with no StartupWMClass, a chat client only in the system folder
// and overridden in the user's, a program in a subfolder, and malformed files
// that claim the class "Broken".
class ResolveTest : public testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override
    {
        DesktopFolders::write(m_folders.system(), "org.keepassxc.KeePassXC.desktop",
            entry("KeePassXC", "keepassxc", "keepassxc") + "Exec=keepassxc %f\n");
        DesktopFolders::write(m_folders.system(), "org.gnome.TextEditor.desktop",
            entry("Text Editor", {}, "org.gnome.TextEditor"));
        // The same relative path in both folders gives the same id, "chat", so only the user's "My
        // Chat" may be seen.
        DesktopFolders::write(m_folders.system(), "chat.desktop", entry("System Chat", "Chat"));
        DesktopFolders::write(m_folders.user(), "chat.desktop", entry("My Chat", "Chat", "/icons/chat.png"));
        // The subfolder becomes part of the id, joined by a hyphen: "kde4-konsole".
        DesktopFolders::write(m_folders.system(), "kde4/konsole.desktop", entry("Konsole", "KonsoleClass"));
        DesktopFolders::write(m_folders.system(), "webapp.desktop", entry("Web App", "crx_abcdef"));
        DesktopFolders::write(m_folders.system(), "firefox.desktop", entry("Firefox", {}, "firefox"));
        DesktopFolders::write(m_folders.system(), "vaultapp.desktop", entry("Vault App", "Vault"));
        // Programs whose desktop files name no StartupWMClass, as Debian
        // ships them; an id that only a hidden (deleted) file has; an id
        // that both a whole id and a reverse-DNS id's last part name.
        DesktopFolders::write(m_folders.system(), "vault.desktop", entry("Vault Tool"));
        DesktopFolders::write(m_folders.system(), "gimp.desktop", entry("GNU Image Manipulation Program", {}, "gimp"));
        DesktopFolders::write(m_folders.system(), "pcmanfm.desktop", entry("File Manager PCManFM", {}, "system-file-manager"));
        DesktopFolders::write(m_folders.system(), "org.xfce.mousepad.desktop", entry("Mousepad", {}, "org.xfce.mousepad"));
        DesktopFolders::write(m_folders.system(), "org.example.Gone.desktop", entry("Gone") + "Hidden=true\n");
        DesktopFolders::write(m_folders.system(), "editor.desktop", entry("Plain Editor"));
        DesktopFolders::write(m_folders.system(), "org.example.Editor.desktop", entry("Example Editor"));
        // From here to the .txt file, each file claims the class "Broken" but has one defect. If
        // any were accepted, the malformed_files row would get that file's id, such as
        // "d-no-name", instead of the bare class name.
        DesktopFolders::write(m_folders.user(), "a-no-header.desktop", "Name=Broken\nStartupWMClass=Broken\n");
        DesktopFolders::write(m_folders.user(), "b-other-group.desktop",
            "[Desktop Action new]\nName=Broken\nStartupWMClass=Broken\n");
        DesktopFolders::write(m_folders.user(), "c-not-utf8.desktop",
            "[Desktop Entry]\nName=Br\xff\xfeoken\nStartupWMClass=Broken\n");
        DesktopFolders::write(m_folders.user(), "d-no-name.desktop", "[Desktop Entry]\nStartupWMClass=Broken\n");
        // The entry itself is valid. The '#' padding is a comment line that alone fills the size
        // limit, so the file is over it by the length of the entry and nothing but its size is
        // wrong.
        DesktopFolders::write(m_folders.user(), "e-too-large.desktop",
            entry("Broken", "Broken") + QByteArray(ApplicationResolver::kMaxDesktopFileBytes, '#'));
        // Its content is valid; only the suffix keeps it out.
        DesktopFolders::write(m_folders.user(), "f-not-a-desktop-file.txt", entry("Broken", "Broken"));
        // Names that give no id a window could name, each with a class of
        // its own.
        DesktopFolders::write(m_folders.user(), QStringLiteral("control") + QChar(0x0e) + QStringLiteral("character.desktop"),
            entry("Control", "ControlClass"));
        DesktopFolders::write(m_folders.user(), QStringLiteral(" blank-first.desktop"), entry("Blank", "BlankClass"));
        // The id is 200 characters, a hyphen for the slash, and kMaxIdLength − 200 more:
        // kMaxIdLength + 1, one too long. Splitting it between a folder and a file keeps each part
        // shorter, as file systems limit the length of a single name.
        DesktopFolders::write(m_folders.user(),
            QString(200, u'i') + u'/' + QString(ApplicationResolver::kMaxIdLength - 200, u'j') + QStringLiteral(".desktop"),
            entry("Long", "LongClass"));
    }

    DesktopFolders m_folders;
};

// Every row sees all the files from SetUp, so a new file there must not match the hints of an
// existing row. The C locale selects the plain Name key.
TEST_P(ResolveTest, Resolves)
{
    ApplicationResolver resolver(m_folders.folders(), QLocale::c());
    EXPECT_EQ(resolver.resolve(GetParam().hints), GetParam().expected);
}

// Takes the hints by value and returns them, so that calls can be nested, as in
// withKde(withGtk({}, ...), ...).
WindowApplicationHints withGtk(WindowApplicationHints hints, const QString& id)
{
    hints.gtkApplicationId = id;
    return hints;
}

WindowApplicationHints withKde(WindowApplicationHints hints, const QString& file)
{
    hints.kdeDesktopFile = file;
    return hints;
}

// The rows fix an order of precedence: a GTK id wins over a KDE file and over a StartupWMClass, a
// StartupWMClass over a desktop id, and a whole id over the last part of a reverse-DNS id. A hint
// that cannot be an id is passed over and the next one is tried. With no match at all, the class
// name serves as both id and name: ("vim", "Gvim") gives "Gvim" twice. A GTK id without a desktop
// file is kept as the id, and only the name comes from the class.
const ResolveCase kResolveCases[] = {
    { "startup_class_matches_class", windowClass("keepassxc", "keepassxc"),
        { "org.keepassxc.KeePassXC", "KeePassXC", "keepassxc", "keepassxc" } },
    { "startup_class_matches_instance", windowClass("crx_abcdef", "Chromium"), { "webapp", "Web App", {}, "Chromium" } },
    { "startup_class_is_case_sensitive", windowClass("KONSOLECLASS", "KONSOLECLASS"),
        { "KONSOLECLASS", "KONSOLECLASS", {}, "KONSOLECLASS" } },
    { "instance_names_a_desktop_id", windowClass("gimp", "Gimp"), { "gimp", "GNU Image Manipulation Program", "gimp", "Gimp" } },
    { "class_names_a_desktop_id_without_regard_to_case", windowClass("File-manager", "Pcmanfm"),
        { "pcmanfm", "File Manager PCManFM", "system-file-manager", "Pcmanfm" } },
    { "instance_names_the_last_part_of_a_reverse_dns_id", windowClass("mousepad", "Mousepad"),
        { "org.xfce.mousepad", "Mousepad", "org.xfce.mousepad", "Mousepad" } },
    { "a_case_differing_instance_names_a_reverse_dns_id", windowClass("keepassXC", "KeePassXC"),
        { "org.keepassxc.KeePassXC", "KeePassXC", "keepassxc", "KeePassXC" } },
    { "a_whole_id_wins_over_a_last_part", windowClass("editor", "Editor"), { "editor", "Plain Editor", {}, "Editor" } },
    { "a_hidden_desktop_file_names_nothing", windowClass("gone", "Gone"), { "Gone", "Gone", {}, "Gone" } },
    { "no_match_gives_class_name", windowClass("vim", "Gvim"), { "Gvim", "Gvim", {}, "Gvim" } },
    { "class_name_that_is_a_desktop_id_takes_its_name", windowClass("Navigator", "firefox"),
        { "firefox", "Firefox", "firefox", "firefox" } },
    { "gtk_id_wins_over_startup_class", withGtk(windowClass("keepassxc", "keepassxc"), "org.gnome.TextEditor"),
        { "org.gnome.TextEditor", "Text Editor", "org.gnome.TextEditor", "keepassxc" } },
    { "gtk_id_without_desktop_file_takes_class_as_name", withGtk(windowClass("app", "App"), "org.example.App"),
        { "org.example.App", "App", {}, "App" } },
    { "kde_desktop_file_drops_suffix", withKde(windowClass("x", "X"), "org.gnome.TextEditor.desktop"),
        { "org.gnome.TextEditor", "Text Editor", "org.gnome.TextEditor", "X" } },
    { "gtk_id_wins_over_kde_file", withKde(withGtk({}, "org.keepassxc.KeePassXC"), "chat"),
        { "org.keepassxc.KeePassXC", "KeePassXC", "keepassxc", {} } },
    { "gtk_id_with_slash_is_passed_over", withGtk(windowClass("keepassxc", "keepassxc"), "../../etc/passwd"),
        { "org.keepassxc.KeePassXC", "KeePassXC", "keepassxc", "keepassxc" } },
    { "kde_file_with_control_character_is_passed_over", withKde(windowClass("vim", "Gvim"), "evil\nid"),
        { "Gvim", "Gvim", {}, "Gvim" } },
    { "overlong_gtk_id_is_passed_over",
        withGtk(windowClass("vim", "Gvim"), QString(ApplicationResolver::kMaxIdLength + 1, u'a')),
        { "Gvim", "Gvim", {}, "Gvim" } },
    { "user_folder_overrides_system_folder", windowClass("chat", "Chat"), { "chat", "My Chat", "/icons/chat.png", "Chat" } },
    { "subfolder_joins_the_id", windowClass("konsole", "KonsoleClass"), { "kde4-konsole", "Konsole", {}, "KonsoleClass" } },
    { "malformed_files_are_left_out", windowClass("broken", "Broken"), { "Broken", "Broken", {}, "Broken" } },
    { "file_name_with_control_character_is_left_out", windowClass("x", "ControlClass"),
        { "ControlClass", "ControlClass", {}, "ControlClass" } },
    { "file_name_with_blank_around_it_is_left_out", windowClass("x", "BlankClass"), { "BlankClass", "BlankClass", {}, "BlankClass" } },
    { "id_over_the_length_limit_is_left_out", windowClass("x", "LongClass"), { "LongClass", "LongClass", {}, "LongClass" } },
    // vault.desktop names the class as well: the desktop file that says
    // which windows are its own wins.
    { "startup_class_maps_class_to_another_id_and_keeps_the_class", windowClass("vault", "Vault"),
        { "vaultapp", "Vault App", {}, "Vault" } },
    { "no_hints_name_nothing", {}, {} },
};

INSTANTIATE_TEST_SUITE_P(Cases, ResolveTest, testing::ValuesIn(kResolveCases),
    [](const auto& row) { return std::string(row.param.name); });

// The folders start empty, unlike those of ResolveTest, so a window's class name is the answer
// until a test writes a file.
class ApplicationResolverTest : public testing::Test {
protected:
    DesktopFolders m_folders;
};

TEST_F(ApplicationResolverTest, DesktopFilesAreReadNeverRun)
{
    // Every command in the desktop file would create this file, so its absence after the resolve
    // shows that none was run.
    const QString marker = m_folders.path(QStringLiteral("ran"));
    const QByteArray command = "touch " + QFile::encodeName(marker);
    DesktopFolders::write(m_folders.user(), "runner.desktop",
        "[Desktop Entry]\nName=Runner\nTryExec=" + command + "\nExec=" + command + "\nStartupWMClass=Runner\n"
            + "[Desktop Action again]\nName=Again\nExec=" + command + "\n");
    // A pipe under a desktop file's name would hold a reader that opens it
    // for reading until someone writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_folders.user() + "/pipe.desktop").constData(), 0600), 0);

    ApplicationResolver resolver(m_folders.folders(), QLocale::c());
    // Getting an answer at all also shows that the pipe in the same folder did not block the
    // reader.
    EXPECT_EQ(resolver.resolve(windowClass("runner", "Runner")).bundleIdentifier, "runner");
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ApplicationResolverTest, NewDesktopFileIsFoundOnTheNextCall)
{
    ApplicationResolver resolver(m_folders.folders(), QLocale::c());
    // This call makes the resolver look through the folders while there is nothing to find. The
    // same object must then notice the new file, so a listing kept from the first call would fail
    // the test.
    ASSERT_EQ(resolver.resolve(windowClass("tool", "Tool")).bundleIdentifier, "Tool");

    DesktopFolders::write(m_folders.system(), "org.example.Tool.desktop", entry("Tool", "Tool"));
    EXPECT_EQ(resolver.resolve(windowClass("tool", "Tool")).bundleIdentifier, "org.example.Tool");
}

TEST_F(ApplicationResolverTest, FolderThatAppearsLaterIsRead)
{
    const QString later = m_folders.path(QStringLiteral("later/applications"));
    // The second folder does not exist yet; write() creates it after the first call, so its
    // absence must not be remembered.
    ApplicationResolver resolver({ m_folders.user(), later }, QLocale::c());
    ASSERT_EQ(resolver.resolve(windowClass("tool", "Tool")).bundleIdentifier, "Tool");

    DesktopFolders::write(later, "org.example.Tool.desktop", entry("Tool", "Tool"));
    EXPECT_EQ(resolver.resolve(windowClass("tool", "Tool")).bundleIdentifier, "org.example.Tool");
}

// One desktop file's content, the locale to read it in, and the name that must come out.
struct NameCase {
    const char* name;
    QByteArray content;
    const char* locale;
    QString expected;
};

class DesktopNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DesktopNameTest, ReadsName)
{
    DesktopFolders folders;
    DesktopFolders::write(folders.user(), "app.desktop", GetParam().content);
    ApplicationResolver resolver(folders.folders(), QLocale(QString::fromLatin1(GetParam().locale)));
    // The class name "App" would be the answer if the file were not matched. No row expects "App",
    // so a file that is skipped cannot pass by accident.
    EXPECT_EQ(resolver.resolve(windowClass("app", "App")).name, GetParam().expected);
}

const NameCase kNameCases[] = {
    { "country_variant_first", "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\n"
                               "StartupWMClass=App\n",
        "de_AT", "Dateien AT" },
    { "language_variant_next", "[Desktop Entry]\nName=Files\nName[de]=Dateien\nStartupWMClass=App\n", "de_DE",
        "Dateien" },
    { "plain_name_last", "[Desktop Entry]\nName=Files\nName[fr]=Fichiers\nStartupWMClass=App\n", "de_DE", "Files" },
    { "escapes_decoded", "[Desktop Entry]\nName=Two\\sWords\\\\\nStartupWMClass=App\n", "C", "Two Words\\" },
    { "blanks_around_equals", "[Desktop Entry]\nName = Spaced \nStartupWMClass = App\n", "C", "Spaced" },
    { "comments_and_crlf", "# made by hand\r\n\r\n[Desktop Entry]\r\n# a note\r\nName=Crlf\r\nStartupWMClass=App\r\n",
        "C", "Crlf" },
    { "first_of_repeated_keys", "[Desktop Entry]\nName=First\nName=Second\nStartupWMClass=App\n", "C", "First" },
    { "action_group_not_read", "[Desktop Entry]\nName=Main\nStartupWMClass=App\n[Desktop Action x]\nName=Action\n",
        "C", "Main" },
};

INSTANTIATE_TEST_SUITE_P(Cases, DesktopNameTest, testing::ValuesIn(kNameCases),
    [](const auto& row) { return std::string(row.param.name); });

class StandardFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedHome = qgetenv("XDG_DATA_HOME");
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
        // whether it was set is kept apart.
        m_hadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_hadDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    }
    void TearDown() override
    {
        // A variable that was unset is removed again; putting back an empty value would leave it
        // set for later tests.
        m_hadHome ? qputenv("XDG_DATA_HOME", m_savedHome) : qunsetenv("XDG_DATA_HOME");
        m_hadDirs ? qputenv("XDG_DATA_DIRS", m_savedDirs) : qunsetenv("XDG_DATA_DIRS");
    }

    QByteArray m_savedHome;
    QByteArray m_savedDirs;
    bool m_hadHome { false };
    bool m_hadDirs { false };
};

// The user's folder leads and each entry gets "/applications" added. Of the five entries in
// XDG_DATA_DIRS, the relative one, the empty one between the two colons and the second /opt/share
// are dropped, and /usr/share/ loses its trailing slash, which leaves two.
TEST_F(StandardFoldersTest, UserFolderFirstAndRelativeEntriesDropped)
{
    qputenv("XDG_DATA_HOME", "/home/u/.local/share");
    qputenv("XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share/:/opt/share");
    EXPECT_EQ(ApplicationResolver::standardApplicationDirectories(),
        QStringList({ "/home/u/.local/share/applications", "/opt/share/applications", "/usr/share/applications" }));
}

TEST_F(StandardFoldersTest, DefaultsWhenUnset)
{
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    // The home folder is asked of Qt, so the expected list holds for whichever user runs the
    // tests.
    EXPECT_EQ(ApplicationResolver::standardApplicationDirectories(),
        QStringList({ QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
            "/usr/share/applications" }));
}

} // namespace
