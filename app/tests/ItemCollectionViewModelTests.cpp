#include <TolvanApp/ItemCollectionViewModel.h>

#include <TolvanApp/SettingsKeys.h>

#include "ItemActionTestSupport.h"

#include <gmock/gmock.h>

#include <Platform/PassthroughSubject.h>

#include <QUrl>

namespace Tolvan {
namespace {

using ItemActionTesting::EventLog;
using TolvanAccessibilityAccess::ZorirToOtherAppsResult;
using testing::ElementsAre;

const std::string kCopied = "osd checkmark Copied";
const std::string kCopiedOfferingDirectZorir = "osd checkmark Copied | Enable Direct Paste {icon:chevron.right}";

class RecordingItemRouter final : public TolvanCore::ItemCollectionViewModelRouter {
public:
    void editItem(TolvanCore::Snippet& item) override { edited.push_back(&item); }
    std::vector<TolvanCore::Snippet*> edited;
};

class PanelItemListTest : public ItemActionTesting::ItemActionTest {
protected:
    std::unique_ptr<ItemCollectionViewModel> model()
    {
        return std::make_unique<ItemCollectionViewModel>(
            TolvanCore::ItemCollectionContext::history(history()), defaults, router);
    }
    // The window manager's answer, then the keystroke's wait on the key map.
    void windowManagerAnswers(bool becameActive)
    {
        ASSERT_TRUE(windows->answerDeactivation(becameActive));
        scheduler.advance(Platform::Duration(0.1));
    }

    std::shared_ptr<RecordingItemRouter> router = std::make_shared<RecordingItemRouter>();
};

// -- zorir: direct zorir on/off × trusted or not × the access screen's answer --

enum class Answer { none, copy, copyDoNotAsk, enableAccess };

struct ZorirCase {
    const char* name;
    bool directZorir;
    bool trusted;
    Answer answer;
    EventLog expected; // once the window manager answered
    bool directZorirAfter;
};

const ZorirCase kZorirCases[] = {
    { "direct_trusted_pastes_after_activation", true, true, Answer::none, { "write", "deactivate", "keystroke v" },
        true },
    { "direct_off_copies_offering_direct_zorir", false, true, Answer::none,
        { "write", kCopiedOfferingDirectZorir, "deactivate" }, false },
    { "direct_off_untrusted_asks_nothing", false, false, Answer::none,
        { "write", kCopiedOfferingDirectZorir, "deactivate" }, false },
    { "untrusted_copy", true, false, Answer::copy,
        { "ask zorir-to-other-apps", "write", kCopiedOfferingDirectZorir, "deactivate" }, true },
    { "untrusted_copy_do_not_ask_stores_false", true, false, Answer::copyDoNotAsk,
        { "ask zorir-to-other-apps", "write", kCopiedOfferingDirectZorir, "deactivate" }, false },
    { "untrusted_enable_access_writes_nothing", true, false, Answer::enableAccess,
        { "ask zorir-to-other-apps", "ask enable-access" }, true },
};

class PanelZorirTest
    : public PanelItemListTest
    , public testing::WithParamInterface<ZorirCase> { };

TEST_P(PanelZorirTest, GivesTheEffectsInOrder)
{
    const ZorirCase& row = GetParam();
    Settings::write(*defaults, Settings::enableDirectZorir(), row.directZorir);
    keys->setCanPostEvents(row.trusted);
    if (row.answer == Answer::copy || row.answer == Answer::copyDoNotAsk)
        presenter->zorirAnswer = ZorirToOtherAppsResult::copyToClipboard(row.answer == Answer::copyDoNotAsk);
    else
        presenter->zorirAnswer = ZorirToOtherAppsResult::enableAccessibilityAccess();
    withStore([&] {
        auto list = model();
        list->zorirItems({ text("hello") }, TolvanCore::RestoreOptions {});
        scheduler.advance(Platform::Duration(0.1));
        if (row.directZorir && row.trusted) {
            EXPECT_THAT(log, ElementsAre("write", "deactivate")) << "no keystroke before the window is active";
            windows->setActiveWindow(kUserWindow);
            windowManagerAnswers(true);
        }
        EXPECT_EQ(log, row.expected);
        EXPECT_EQ(clipboard->writeCount(), row.answer == Answer::enableAccess ? 0 : 1);
        EXPECT_EQ(Settings::read(*defaults, Settings::enableDirectZorir()), row.directZorirAfter);
    });
}

INSTANTIATE_TEST_SUITE_P(Settings, PanelZorirTest, testing::ValuesIn(kZorirCases),
    [](const testing::TestParamInfo<ZorirCase>& row) { return std::string(row.param.name); });

TEST_F(PanelItemListTest, WindowThatNeverCameBackGetsNoKeystrokeAndCopiedShows)
{
    withStore([&] {
        auto list = model();
        list->zorirItems({ text("hello") }, TolvanCore::RestoreOptions {});
        windowManagerAnswers(false);
        EXPECT_THAT(log, ElementsAre("write", "deactivate", kCopied));
        EXPECT_TRUE(keys->postedKeystrokes().empty());
    });
}

TEST_F(PanelItemListTest, AlwaysPlainTextAddsRawTwoAndDirectZorirOnEmptyListOnlyDeactivates)
{
    withStore([&] {
        auto list = model();
        // A rich text item: stored with its RTF, written as plain text only
        // when the setting says so.
        TolvanCore::PasteboardItem content = typed("bold", "public.utf8-plain-text");
        content.setData("{\\rtf1\\ansi {\\b bold}}", QStringLiteral("public.rtf"));
        TolvanCore::Snippet* rich = TolvanCore::TextSnippet::make({ content }, view());
        ASSERT_NE(rich, nullptr);
        windows->setActiveWindow(kUserWindow);
        for (const bool plainText : { false, true }) {
            Settings::write(*defaults, Settings::alwaysZorirAsPlainText(), plainText);
            list->zorirItems({ rich }, TolvanCore::RestoreOptions {});
            windowManagerAnswers(true);
            ASSERT_EQ(clipboard->lastWrittenItems().size(), 1U);
            EXPECT_EQ(clipboard->lastWrittenItems()[0].types().contains(QStringLiteral("public.rtf")), !plainText);
            EXPECT_TRUE(clipboard->lastWrittenItems()[0].hasData(QStringLiteral("public.utf8-plain-text")));
        }

        log.clear();
        list->zorirItems({}, TolvanCore::RestoreOptions {});
        EXPECT_THAT(log, ElementsAre("deactivate")) << "nothing written, no keystroke, no beep";
    });
}

TEST_F(PanelItemListTest, OfferedDirectZorirTurnsItOn)
{
    Settings::write(*defaults, Settings::enableDirectZorir(), false);
    withStore([&] {
        model()->zorirItems({ text("hello") }, TolvanCore::RestoreOptions {});
        ASSERT_TRUE(osd->lastAction);
        osd->lastAction();
        EXPECT_TRUE(Settings::read(*defaults, Settings::enableDirectZorir()));
    });
}

// -- copy, open, edit --

TEST_F(PanelItemListTest, CopyShowsCopiedAndDeactivatesAndAnEmptyListBeeps)
{
    withStore([&] {
        auto list = model();
        EXPECT_TRUE(list->copyItems({ text("hello") }, TolvanCore::RestoreOptions {}));
        EXPECT_THAT(log, ElementsAre("write", kCopied, "deactivate"));

        log.clear();
        EXPECT_FALSE(list->copyItems({}, TolvanCore::RestoreOptions {}));
        EXPECT_THAT(log, ElementsAre("beep"));

        log.clear();
        Settings::write(*defaults, Settings::enableDirectZorir(), false);
        list->zorirItems({}, TolvanCore::RestoreOptions {});
        EXPECT_THAT(log, ElementsAre("beep")) << "the zorir's copy fallback beeps";
    });
}

TEST_F(PanelItemListTest, OpenKeepsLinksAndFilesInOrderAndBeepsOnTextAlone)
{
    withStore([&] {
        auto list = model();
        list->openItems({ text("words"), text("more") });
        EXPECT_THAT(log, ElementsAre("beep"));
        EXPECT_TRUE(opener->requests().empty());

        log.clear();
        list->openItems({ file("/tmp/report.txt"), text("words"), link("https://example.org/") });
        EXPECT_THAT(log, ElementsAre("deactivate"));
        EXPECT_EQ(opener->requests(),
            std::vector<Platform::FakeWorkspaceOpener::Request>(
                { { {}, QStringLiteral("/tmp/report.txt") }, { QUrl("https://example.org/"), {} } }));

        log.clear();
        opener->setResult({ Platform::OpenResult::Action::Refused, Platform::OpenRefusal::SchemeNotAllowed });
        list->openItems({ link("https://example.org/") });
        EXPECT_THAT(log, ElementsAre("deactivate", "beep")) << "every item refused";
    });
}

TEST_F(PanelItemListTest, EditRoutesTextItemsAndBeepsOnOthers)
{
    withStore([&] {
        auto list = model();
        list->editItems({ link("https://example.org/") });
        EXPECT_THAT(log, ElementsAre("beep"));
        EXPECT_TRUE(router->edited.empty());

        TolvanCore::Snippet* first = text("one");
        TolvanCore::Snippet* second = text("two");
        list->editItems({ first, link("https://example.org/"), second });
        EXPECT_THAT(router->edited, ElementsAre(first, second));
    });
}

// -- itemCreatedPublisher --

TEST_F(PanelItemListTest, ItemCreatedPassesOnlyInTheHistoryWhileTheModelLives)
{
    withStore([&] {
        int historyHeard = 0;
        int searchHeard = 0;
        auto history = model();
        Platform::PassthroughSubject<QString> terms;
        auto search = std::make_unique<ItemCollectionViewModel>(
            TolvanCore::ItemCollectionContext::search(terms.publisher()), defaults, router);
        Platform::AnyCancellable a = history->itemCreatedPublisher().sink([&](std::monostate) { ++historyHeard; });
        Platform::AnyCancellable b = search->itemCreatedPublisher().sink([&](std::monostate) { ++searchHeard; });

        auto post = [] {
            Platform::NotificationCenter::defaultCenter().post(
                TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        };
        post();
        EXPECT_EQ(historyHeard, 1);
        EXPECT_EQ(searchHeard, 0);

        history.reset();
        post();
        EXPECT_EQ(historyHeard, 1) << "the model is gone";
    });
}

} // namespace
} // namespace Tolvan
