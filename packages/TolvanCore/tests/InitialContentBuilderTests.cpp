/*
 * Checks the content put into a store on first run: a pinboard of links and a welcome text in the
 * history. Tests do their work inside withStore() and read the result back through the view
 * context, by fetch, by stored counts and through the items of each list. They also cover when the
 * builder must do nothing, which application the items are attributed to, how such items are
 * recognised later, and what the container hands out.
 */
#include <TolvanCore/InitialContentBuilderImpl.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/InitialContent.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/ListRepository.h>

#include <TolvanPlatform/URL.h>

#include "RepositoryTestStore.h"

#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

namespace TolvanCore {
namespace {

using testing::ElementsAre;

class InitialContentBuilderTest : public RepositoryTesting::RepositoryTest {
protected:
    // Looks the board up by its identifier, not its localized name. The result is null when no
    // such list is stored, which tests use to show that nothing was built.
    Pinboard* usefulLinks()
    {
        return dynamic_cast<Pinboard*>(
            Fetchable<SnippetList>::fetchFirst(view(), std::map<std::string, Platform::Value> { { "identifier", "useful_links" } }));
    }

    // Puts a marker in place of a missing title, so an untitled item shows up as a mismatch and
    // keeps its position in the list.
    static std::vector<QString> titlesOf(const std::vector<Snippet*>& items)
    {
        std::vector<QString> titles;
        for (Snippet* item : items)
            titles.push_back(item->title().value_or(QStringLiteral("<none>")));
        return titles;
    }

    InitialContentBuilderImpl builder;
};

// The test process runs in English, the development language.
TEST_F(InitialContentBuilderTest, AnEmptyStoreGetsTheUsefulLinksPinboardAndTheWelcomeText)
{
    withStore([&] {
        builder.buildInitialContent();

        // The builder has to save its own work: the test never saves, yet nothing may be left
        // pending.
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 1u);
        Pinboard* board = usefulLinks();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->name(), QStringLiteral("Useful Links"));
        EXPECT_EQ(board->color(), QColor(240, 85, 77));
        EXPECT_EQ(board->displayOrder(), 1) << "behind the history";

        const auto pinned = itemsOf(*board);
        // This is the reverse of InitialContent::pinboardContent(), which lists Twitter ("Stay
        // tuned") first and the useful links text ("Hi there!") last. A change to that list's
        // order therefore shows up mirrored here.
        EXPECT_THAT(titlesOf(pinned), ElementsAre("Hi there!", "Get started", "Discover", "Stay tuned"));
        // EXPECT_THAT lets the test go on after a mismatch, so the size is asserted before the
        // items are indexed.
        ASSERT_EQ(pinned.size(), 4u);
        auto* gettingStarted = dynamic_cast<LinkSnippet*>(pinned[1]);
        auto* blog = dynamic_cast<LinkSnippet*>(pinned[2]);
        ASSERT_NE(gettingStarted, nullptr);
        ASSERT_NE(blog, nullptr);
        EXPECT_EQ(gettingStarted->url(), TolvanPlatform::URL::gettingStarted());
        EXPECT_EQ(blog->url(), TolvanPlatform::URL::blog());
        EXPECT_EQ(blog->urlName(), QStringLiteral("Read Tolvan's blog"));
        // The blog link is defined without a picture, and image() must say so instead of returning
        // a placeholder.
        EXPECT_EQ(blog->image(), std::nullopt);
        // The two cards that name a picture show it, not the stand-in compass.
        auto* follow = dynamic_cast<LinkSnippet*>(pinned[3]);
        ASSERT_NE(follow, nullptr);
        for (LinkSnippet* pictured : { gettingStarted, follow }) {
            const std::optional<QImage> picture = pictured->image();
            ASSERT_TRUE(picture) << pictured->title()->toStdString();
            EXPECT_EQ(picture->size(), QSize(640, 400));
        }

        const auto inHistory = itemsOf(history());
        EXPECT_THAT(titlesOf(inHistory), ElementsAre("Welcome"));
        ASSERT_EQ(inHistory.size(), 1u);
        EXPECT_NE(dynamic_cast<TextSnippet*>(inHistory[0]), nullptr);
        // Four items on the board and one in the history make 5, so no item is stored outside
        // these two lists.
        EXPECT_EQ(storedCount("Snippet"), 5u);
        for (Snippet* item : pinned)
            EXPECT_TRUE(item->isInitialContent()) << item->title()->toStdString();
        EXPECT_TRUE(inHistory[0]->isInitialContent());
    });
}

TEST_F(InitialContentBuilderTest, IsMadeOnlyOnce)
{
    withStore([&] {
        builder.buildInitialContent();
        // A second builder object does the same work here, so the check for earlier content must
        // rest on the store and not on state kept in one builder.
        InitialContentBuilderImpl().buildInitialContent();
        builder.buildInitialContent();

        EXPECT_EQ(storedCount("Pinboard"), 1u);
        EXPECT_EQ(storedCount("Snippet"), 5u);
        EXPECT_EQ(history().itemCount(), 1u);
    });
}

TEST_F(InitialContentBuilderTest, AStoreWithAnyPinboardGetsNothingEvenWithAnEmptyHistory)
{
    withStore([&] {
        // One saved pinboard under a different name is enough to stop the builder. The count stays
        // at 1 and no item is added, although the history is still empty.
        pinboard("Synced");
        ASSERT_TRUE(saveIfNeeded(view()));

        builder.buildInitialContent();

        EXPECT_EQ(storedCount("Pinboard"), 1u);
        EXPECT_EQ(storedCount("Snippet"), 0u);
        EXPECT_EQ(usefulLinks(), nullptr);
    });
}

TEST_F(InitialContentBuilderTest, TheItemsComeFromThisApplicationWhenItHasANameAndAnIcon)
{
    // The name and icon belong to the whole process, so they are remembered here and put back at
    // the end; otherwise later tests in this process would run with them.
    const QString formerName = QGuiApplication::applicationDisplayName();
    const QIcon formerIcon = QGuiApplication::windowIcon();
    QPixmap icon(64, 64);
    icon.fill(Qt::darkCyan);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tolvan"));
    QGuiApplication::setWindowIcon(QIcon(icon));

    withStore([&] {
        builder.buildInitialContent();

        // All five items share one Application object; attributing each item separately must not
        // create duplicates.
        EXPECT_EQ(storedCount("Application"), 1u);
        for (Snippet* item : itemsOf(*usefulLinks())) {
            ASSERT_NE(item->sourceApplication(), nullptr);
            EXPECT_EQ(item->sourceApplication()->bundleIdentifier(), QStringLiteral("app.tolvan.Tolvan"));
        }
        ASSERT_EQ(history().itemCount(), 1u);
        EXPECT_NE(history().snippets().front()->sourceApplication(), nullptr);
    });

    // A failed ASSERT_ inside the lambda returns from the lambda only, so these lines still run
    // and restore the application for later tests.
    QGuiApplication::setApplicationDisplayName(formerName);
    QGuiApplication::setWindowIcon(formerIcon);
}

TEST_F(InitialContentBuilderTest, RecognisesFirstRunItemsByLinkAddressOrTextTitle)
{
    withStore([&] {
        ItemRepository items;
        // The text differs from the built-in welcome text, so a match can come only from the
        // title.
        TextSnippet* welcome = items.createTextItem(QStringLiteral("my own words"), history());
        welcome->setTitle(QStringLiteral("Welcome"));
        TextSnippet* mine = items.createTextItem(QStringLiteral("mine"), history());
        mine->setTitle(QStringLiteral("Notes"));
        TextSnippet* untitled = items.createTextItem(QStringLiteral("untitled"), history());
        LinkSnippet* blog = items.createLinkItem(TolvanPlatform::URL::blog(), std::nullopt, history());
        LinkSnippet* elsewhere = items.createLinkItem(QUrl(QStringLiteral("https://example.org/")), std::nullopt, history());
        // Made directly as a Snippet, this item has the matching title but is not a TextSnippet,
        // which separates the title rule from the class rule.
        Snippet* plain = Snippet::make({ PasteboardItem::textItem(QStringLiteral("plain")) }, view());
        ASSERT_TRUE(welcome && mine && untitled && blog && elsewhere && plain);
        plain->setTitle(QStringLiteral("Welcome"));

        EXPECT_TRUE(welcome->isInitialContent());
        EXPECT_TRUE(blog->isInitialContent());
        EXPECT_FALSE(mine->isInitialContent());
        EXPECT_FALSE(untitled->isInitialContent());
        EXPECT_FALSE(elsewhere->isInitialContent());
        EXPECT_FALSE(plain->isInitialContent()) << "only texts are told by their title";
    });
}

TEST_F(InitialContentBuilderTest, TheContainerMakesANewBuilderAndRepositoryForEveryResolution)
{
    withStore([&] {
        auto firstBuilder = TolvanDI::DI::resolve(TolvanCore::initialContentBuilder);
        auto secondBuilder = TolvanDI::DI::resolve(TolvanCore::initialContentBuilder);
        EXPECT_NE(firstBuilder, nullptr);
        EXPECT_NE(firstBuilder, secondBuilder);
        auto firstRepository = TolvanDI::DI::resolve(TolvanCore::listRepository);
        EXPECT_NE(firstRepository, nullptr);
        // The first repository is still held while the second is resolved. Had it been released,
        // its address could be reused and two separate objects would compare equal.
        EXPECT_NE(firstRepository, TolvanDI::DI::resolve(TolvanCore::listRepository));

        // The resolved builder must work on the same store as the test, which the fetch through
        // view() confirms.
        firstBuilder->buildInitialContent();
        EXPECT_NE(usefulLinks(), nullptr);
    });
}

} // namespace
} // namespace TolvanCore
