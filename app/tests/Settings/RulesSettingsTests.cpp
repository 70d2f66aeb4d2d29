/*
 * Tests the Rules pane: the list of excluded applications, its picker, the two marker switches and
 * the link preview switch. Identifiers are stored first, then open() builds the pane and its view,
 * which shows rows at once; a scan on one queue later posts names and icons back through the main
 * queue. Desktop files written by a test and the fixture's recordedApplications are the two
 * sources that the scan's results draw on. Stored identifiers are compared separately from the
 * rows, because the file keeps its own order while the list is sorted by the text shown.
 */
#include "SettingsTestSupport.h"

#include <TolvanApp/Cards/CardIcons.h>
#include <TolvanApp/Settings/ApplicationPicker.h>
#include <TolvanApp/Settings/RulesSettingsPane.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanUI/SwitchToggle.h>

#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

namespace Tolvan {
namespace {

using SettingsTesting::SettingsFixture;

class RulesSettingsTest : public SettingsFixture {
protected:
    void store(const QStringList& ids) { Settings::write(*m_defaults, Settings::excludedApplications(), ids); }
    // Reads through freshly opened defaults, so the tests see what reached storage and not a value
    // held in memory.
    QStringList storedIds() const { return Settings::read(*reopenDefaults(), Settings::excludedApplications()); }
    // Synchronizing first makes the file current. A missing file gives empty bytes, which allows a
    // before and after comparison in either case.
    QByteArray defaultsBytes() const
    {
        m_defaults->synchronize();
        QFile file(defaultsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Nothing is built until this is called, so stored identifiers, desktop files and recorded
    // applications have to be set up before it.
    RulesSettingsView& open()
    {
        m_pane = std::make_unique<RulesSettingsPane>(environment);
        m_view.reset(static_cast<RulesSettingsView*>(m_pane->makeView()));
        return *m_view;
    }

    static QStringList rowTexts(const QListWidget& list)
    {
        QStringList texts;
        for (int row = 0; row < list.count(); ++row)
            texts.append(list.item(row)->text());
        return texts;
    }

    // Declared in this order so that the view is destroyed before the pane that created it.
    std::unique_ptr<RulesSettingsPane> m_pane;
    std::unique_ptr<RulesSettingsView> m_view;
};

TEST_F(RulesSettingsTest, AStoredIdThatIsNotInstalledStaysAndShowsAsItself)
{
    writeDesktopFile(systemApplications(), "org.example.Vault", "Name=Vault\nIcon=vault\n");
    store({ "org.example.Vault", "com.example.Missing" });
    // The raw bytes are kept to show that opening and scanning rewrite nothing, not even the same
    // list in another form or order.
    const QByteArray before = defaultsBytes();

    RulesSettingsView& view = open();
    // Every stored id is a row at once, before the scan has run.
    EXPECT_EQ(rowTexts(*view.list()), (QStringList { "com.example.Missing", "org.example.Vault" }));
    drainQueues();
    // Only the installed application changes its text once the scan has run; the missing one goes
    // on showing its identifier.
    EXPECT_EQ(rowTexts(*view.list()), (QStringList { "com.example.Missing", "Vault" }));
    EXPECT_EQ(view.list()->height(), 2 * RulesSettingsView::kRowHeight);
    EXPECT_EQ(defaultsBytes(), before);
    EXPECT_EQ(storedIds(), (QStringList { "org.example.Vault", "com.example.Missing" }));
}

// A picture filled with one colour, as a window's icon might be.
QImage filled(QColor colour)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QColor centreOf(const QIcon& icon)
{
    // An icon may hand back a picture of another size than requested, so the centre is worked out
    // from the image itself and not assumed to be 24, 24.
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// An icon theme without a generic application picture, in place of the
// desktop's, for as long as the test runs.
class BareIconTheme {
public:
    // The desktop's search paths and theme name are saved in the initializer list, before the body
    // replaces them. The index file lists no directories, so the theme can supply no picture.
    BareIconTheme()
        : m_paths(QIcon::themeSearchPaths())
        , m_name(QIcon::themeName())
    {
        QDir(m_root.path()).mkpath(QStringLiteral("bare"));
        QFile index(m_root.filePath(QStringLiteral("bare/index.theme")));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=Bare\nDirectories=\n");
        QIcon::setThemeSearchPaths({ m_root.path() });
        QIcon::setThemeName(QStringLiteral("bare"));
    }
    // Theme settings are global to the process, so they are put back or later tests would run with
    // the bare theme.
    ~BareIconTheme()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }

private:
    QTemporaryDir m_root;
    QStringList m_paths;
    QString m_name;
};

TEST_F(RulesSettingsTest, EachIdShowsByItsDesktopEntryElseByWhatTheHistoryRecordedWithTheIdAsToolTip)
{
    // Set before the pane opens, so that rows without a picture cannot pick up an icon from the
    // desktop's own theme.
    const BareIconTheme theme;
    writeDesktopFile(systemApplications(), "org.example.Vault", "Name=Vault\n");
    recordedApplications = {
        { "Target.tcl", "Target.tcl", "", filled(Qt::red) },
        // What the history saw of an application the desktop lists.
        { "org.example.Vault", "vault-window", "", filled(Qt::blue) },
    };
    store({ "org.example.Vault", "Target.tcl", "com.example.Missing" });
    RulesSettingsView& view = open();
    drainQueues();

    const QListWidget& list = *view.list();
    ASSERT_EQ(rowTexts(list), (QStringList { "com.example.Missing", "Target.tcl", "Vault" }));
    // The user role holds the identifier, which stays available as the tool tip even when the row
    // shows a friendlier name.
    for (int row = 0; row < list.count(); ++row)
        EXPECT_EQ(list.item(row)->toolTip(), list.item(row)->data(Qt::UserRole).toString());
    EXPECT_EQ(centreOf(list.item(1)->icon()), QColor(Qt::red));
    // Without a picture of its own, a row takes the generic application's,
    // here the unknown-application artwork the cards show.
    const QImage unknown = CardIcons::unknownAppIcon().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Row 0 is known to neither source. Row 2 has a desktop entry without an icon, and the blue
    // picture from the history is not used for it, because the desktop entry takes precedence as a
    // whole.
    for (const int row : { 0, 2 })
        EXPECT_EQ(centreOf(list.item(row)->icon()), unknown.pixelColor(24, 24)) << row;
}

TEST_F(RulesSettingsTest, OpeningWithNothingStoredWritesNothing)
{
    open();
    drainQueues();
    EXPECT_FALSE(defaultsFileExists());
    // With nothing stored the list still has seven rows, which come from the registered default
    // and not from a file.
    EXPECT_EQ(m_view->list()->count(), 7);
}

TEST_F(RulesSettingsTest, AnEmptyListShowsNoItemsWithoutAScan)
{
    store({});
    RulesSettingsView& view = open();
    view.show();
    // An explicitly stored empty list differs from nothing stored: it replaces the default rows
    // and leaves nothing to look up, so no scan is queued.
    EXPECT_EQ(scanQueue.pendingCount(), 0U);
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.emptyLabel()->text(), "No items");
    EXPECT_FALSE(view.list()->isVisible());
    EXPECT_FALSE(view.removeButton()->isEnabled());
}

// Pairs a switch, reached through a member function pointer, with the one pasteboard type it adds
// or removes.
struct MarkerCase {
    const char* name;
    TolvanUI::SwitchToggle* (RulesSettingsView::*toggle)() const;
    const char* marker;
};

const MarkerCase kMarkerCases[] = {
    { "confidential", &RulesSettingsView::confidentialToggle, "org.nspasteboard.ConcealedType" },
    { "transient", &RulesSettingsView::autogeneratedToggle, "org.nspasteboard.AutoGeneratedType" },
};

class RulesMarkerTest : public RulesSettingsTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(RulesMarkerTest, EachSwitchTouchesOnlyItsMarkerOnALaterTurn)
{
    TolvanUI::SwitchToggle* toggle = (open().*GetParam().toggle)();
    ASSERT_TRUE(toggle->isChecked());
    // Read before any key press, as the reference for both halves of the test.
    const QStringList registered = Settings::read(*m_defaults, Settings::ignoredPasteboardTypes());

    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle->isChecked());
    // The switch moves at once, but the write waits for the main queue, so no file exists yet.
    EXPECT_FALSE(defaultsFileExists());
    mainQueue.drain();
    QStringList expected = registered;
    // Taking just this marker out of the original list and comparing the rest in order shows that
    // the other types are untouched.
    expected.removeAll(GetParam().marker);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::ignoredPasteboardTypes()), expected);

    QTest::keyClick(toggle, Qt::Key_Space);
    mainQueue.drain();
    const QStringList back = Settings::read(*reopenDefaults(), Settings::ignoredPasteboardTypes());
    // Compared as sets because a marker that is switched back on may return at another position in
    // the list.
    EXPECT_EQ(QSet<QString>(back.begin(), back.end()), QSet<QString>(registered.begin(), registered.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RulesMarkerTest, testing::ValuesIn(kMarkerCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RulesSettingsTest, LinkPreviewsAreStoredAtOnce)
{
    QTest::keyClick(open().linkPreviewsToggle(), Qt::Key_Space);
    EXPECT_EQ(reopenDefaults()->boolean("link-previews"), false);
}

TEST_F(RulesSettingsTest, ThreeRowsAre120HighAndDeleteRemovesTheSelectedFromAllIds)
{
    store({ "b.Two", "a.One", "c.Three" });
    RulesSettingsView& view = open();
    drainQueues();
    // Three rows of 40 pixels make 120; after one is deleted, the two that remain make 80.
    EXPECT_EQ(view.list()->height(), 120);
    EXPECT_EQ(rowTexts(*view.list()), (QStringList { "a.One", "b.Two", "c.Three" }));

    // Row 1 is b.Two in the sorted list although it is stored first, so removal has to go by the
    // row's identifier and not by its index.
    view.list()->item(1)->setSelected(true);
    EXPECT_TRUE(view.removeButton()->isEnabled());
    QTest::keyClick(view.list(), Qt::Key_Delete);
    EXPECT_EQ(storedIds(), (QStringList { "a.One", "c.Three" }));
    EXPECT_EQ(view.list()->height(), 80);
    EXPECT_FALSE(view.removeButton()->isEnabled());
}

TEST_F(RulesSettingsTest, AddingKeepsPlausibleNewIdsOnly)
{
    store({ "org.example.Vault" });
    open();
    RulesSettingsViewModel& model = m_pane->viewModel();
    // The four candidates are an identifier already stored, a new valid one, one with a slash and
    // one with a leading space. Only the second is added, at the end of the stored list, while the
    // rows stay sorted by name.
    model.addApplications({
        { "org.example.Vault", "Vault", "", {} },
        { "org.example.Editor", "Editor", "editor", {} },
        { "bad/id", "Bad", "", {} },
        { " padded", "Padded", "", {} },
    });
    EXPECT_EQ(storedIds(), (QStringList { "org.example.Vault", "org.example.Editor" }));
    EXPECT_EQ(rowTexts(*m_view->list()), (QStringList { "Editor", "Vault" }));
}

TEST_F(RulesSettingsTest, AScanThatEndsAfterTheWindowClosedIsDropped)
{
    store({ "org.example.Vault" });
    open();
    // Draining only the scan queue lets the scan finish and leaves its result waiting on the main
    // queue when the window goes away.
    scanQueue.drain();
    m_view.reset();
    m_pane.reset();
    // Exactly one task was waiting. It runs after the pane is gone and must change nothing.
    EXPECT_EQ(mainQueue.drain(), 1U);
    EXPECT_EQ(storedIds(), QStringList { "org.example.Vault" });
}

TEST_F(RulesSettingsTest, ThePickerListsShownApplicationsAndFiltersIgnoringCaseAndAccents)
{
    // The literal is split because a hex escape takes in as many hex digits as follow, and the c
    // of cran is one. The two bytes are the UTF-8 form of the accented capital E.
    writeDesktopFile(systemApplications(), "org.example.Ecran", "Name=\xc3\x89" "cran\n");
    writeDesktopFile(systemApplications(), "org.example.Vault", "Name=Vault\n");
    // NoDisplay=true keeps this application out of the picker, so two rows are expected and not
    // three.
    writeDesktopFile(systemApplications(), "org.example.Helper", "Name=Helper\nNoDisplay=true\n");
    store({ "org.example.Vault" });
    RulesSettingsView& view = open();
    view.show();
    view.addButton()->click();
    ApplicationPicker* picker = view.picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->chooseButton()->text(), "Choose");
    // The picker fills its list only when the scan has run and its result has come back through
    // the main queue.
    drainQueues();
    ASSERT_TRUE(picker->isLoaded());
    EXPECT_EQ(rowTexts(*picker->list()), (QStringList { "\u00c9cran", "Vault" }));

    // Capitals without an accent must still match the first row. Rows that do not match are
    // hidden, not removed, so the indices stay valid.
    picker->searchField()->setText("ECR");
    EXPECT_FALSE(picker->list()->item(0)->isHidden());
    EXPECT_TRUE(picker->list()->item(1)->isHidden());

    picker->searchField()->clear();
    picker->list()->item(0)->setSelected(true);
    picker->list()->item(1)->setSelected(true);
    picker->chooseButton()->click();
    // Both rows were chosen, but Vault was stored already, so only the other one is appended and
    // no duplicate appears.
    EXPECT_EQ(storedIds(), (QStringList { "org.example.Vault", "org.example.Ecran" }));
}

TEST_F(RulesSettingsTest, ThePickerAlsoOffersTheHistorysApplicationsThatHaveNoDesktopEntry)
{
    writeDesktopFile(systemApplications(), "org.example.Vault", "Name=Vault\n");
    recordedApplications = {
        { "Target.tcl", "Target.tcl", "", filled(Qt::red) },
        { "org.example.Vault", "vault-window", "", filled(Qt::blue) },
    };
    // Storing an empty list keeps the default exclusions out of the way, so the final comparison
    // holds only what the picker added.
    store({});
    RulesSettingsView& view = open();
    view.show();
    view.addButton()->click();
    ApplicationPicker* picker = view.picker();
    ASSERT_NE(picker, nullptr);
    drainQueues();
    ASSERT_TRUE(picker->isLoaded());
    // The listed application once, under its desktop entry.
    ASSERT_EQ(rowTexts(*picker->list()), (QStringList { "Target.tcl", "Vault" }));
    EXPECT_EQ(picker->list()->item(0)->toolTip(), "Target.tcl");
    EXPECT_EQ(picker->list()->item(1)->toolTip(), "org.example.Vault");
    EXPECT_EQ(centreOf(picker->list()->item(0)->icon()), QColor(Qt::red));

    picker->list()->item(0)->setSelected(true);
    picker->chooseButton()->click();
    EXPECT_EQ(storedIds(), QStringList { "Target.tcl" });
    EXPECT_EQ(rowTexts(*view.list()), QStringList { "Target.tcl" });
    // The picture from the history has to travel with the choice from the picker into the new row,
    // since no desktop entry could supply one.
    EXPECT_EQ(centreOf(view.list()->item(0)->icon()), QColor(Qt::red));
}

} // namespace
} // namespace Tolvan
