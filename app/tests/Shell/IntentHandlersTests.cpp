#include <TolvanApp/Shell/IntentHandlers.h>

#include "../ItemActionTestSupport.h"

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/UndoManager.h>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

class IntentHandlersTest : public ItemActionTesting::ItemActionTest {
protected:
    // Stored newest first: the first given is index 0.
    void putInHistory(const std::vector<TolvanCore::Snippet*>& items)
    {
        TolvanCore::ItemRepository repository;
        repository.addItemsToHistory(items, history());
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));
    }
    TolvanCore::Snippet* image()
    {
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return TolvanCore::ImageSnippet::make({ typed(png, "public.png") }, view());
    }
    TolvanCore::Snippet* color(const char* hex) { return TolvanCore::ColorSnippet::make({ typed(hex, "public.utf8-plain-text") }, view()); }

    static INPinboard historyPinboard() { return { QString(TolvanCore::PasteboardHistory::kIdentifier), "History", {} }; }
};

TEST_F(IntentHandlersTest, GetItemAtIndexCountsFromTheNewest)
{
    withStore([&] {
        TolvanCore::Snippet* picture = image();
        ASSERT_NE(picture, nullptr);
        putInHistory({ text("newest"), text("middle"), picture });
        GetItemAtIndexIntentHandler handler;
        const auto at = [&](std::int64_t index) { return handler.handle({ historyPinboard(), index }); };

        EXPECT_EQ(at(0), (GetItemAtIndexIntentResponse { GetItemAtIndexIntentResponseCode::success, "newest" }));
        EXPECT_EQ(at(1).content, "middle");
        EXPECT_EQ(at(2), (GetItemAtIndexIntentResponse { GetItemAtIndexIntentResponseCode::success, std::nullopt }))
            << "an image: success without content";
        EXPECT_EQ(at(3).code, GetItemAtIndexIntentResponseCode::failure) << "index = count";
        EXPECT_EQ(at(-1).code, GetItemAtIndexIntentResponseCode::failure);
        EXPECT_EQ(handler.handle({ historyPinboard(), std::nullopt }).code, GetItemAtIndexIntentResponseCode::failure);
        EXPECT_EQ(handler.handle({ std::nullopt, 0 }).code, GetItemAtIndexIntentResponseCode::failure);
    });
}

TEST_F(IntentHandlersTest, GetLatestTakesTheFirstOfExactlyThatKind)
{
    withStore([&] {
        TolvanCore::Snippet* swatch = color("#A1B2C3");
        ASSERT_NE(swatch, nullptr);
        putInHistory({ swatch, link("https://example.org/a"), text("plain"), link("https://example.org/b") });
        GetLatestItemIntentHandler handler;
        EXPECT_EQ(handler.handle({ ItemType::text, historyPinboard() }),
            GetLatestItemIntentResponse::successIntentResponseWithContent("plain"))
            << "the colour item before it is no text item";
        EXPECT_EQ(handler.handle({ ItemType::link, historyPinboard() }).content, "https://example.org/a");

        TolvanCore::ListRepository lists;
        TolvanCore::Pinboard* empty = lists.createPinboard("Empty", Qt::blue);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(handler.handle({ ItemType::text, INPinboard { empty->identifier(), "Empty", {} } }).code,
            GetLatestItemIntentResponseCode::failure);
    });
}

// A script's items are no user's change: each add records nothing to undo
// and forgets what could be undone, as a copy does, so a long session of
// adds keeps no record per item. A refused call touches nothing.
TEST_F(IntentHandlersTest, AddItemLeavesNothingToUndo)
{
    withStore([&] {
        Platform::UndoManager* undo = view().undoManager();
        ASSERT_NE(undo, nullptr);
        TolvanCore::ListRepository lists;
        TolvanCore::Pinboard* pinboard = lists.createPinboard("Work", Qt::green);
        ASSERT_NE(pinboard, nullptr);
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));
        undo->removeAllActions();
        const INPinboard work { pinboard->identifier(), "Work", {} };

        pinboard->setName("Renamed by the user");
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));
        ASSERT_TRUE(undo->canUndo());
        EXPECT_EQ(AddItemIntentHandler().handle({ "added", INPinboard { QString("no-such-list"), "", {} } }).code,
            AddItemIntentResponseCode::failure);
        EXPECT_TRUE(undo->canUndo()) << "a refused call keeps the user's change undoable";

        EXPECT_EQ(AddItemIntentHandler().handle({ "added", work }).code, AddItemIntentResponseCode::success);
        EXPECT_FALSE(undo->canUndo()) << "nothing of the add, and nothing before it, is left to undo";
        EXPECT_TRUE(undo->isUndoRegistrationEnabled()) << "the user's next change is recorded again";
        EXPECT_EQ(GetItemAtIndexIntentHandler().handle({ work, 0 }).content, "added");
        EXPECT_EQ(pinboard->name(), "Renamed by the user");
    });
}

TEST_F(IntentHandlersTest, AddItemAddsToTheListAndADeletedPinboardFailsEverywhere)
{
    withStore([&] {
        TolvanCore::ListRepository lists;
        TolvanCore::Pinboard* pinboard = lists.createPinboard("Work", Qt::green);
        ASSERT_NE(pinboard, nullptr);
        const INPinboard work { pinboard->identifier(), "Work", {} };

        AddItemIntentHandler adding;
        EXPECT_EQ(adding.handle({ "first", work }).code, AddItemIntentResponseCode::success);
        EXPECT_EQ(adding.handle({ "second", work }).code, AddItemIntentResponseCode::success);
        EXPECT_EQ(adding.handle({ std::nullopt, work }).code, AddItemIntentResponseCode::failure);
        EXPECT_EQ(adding.handle({ QString(""), work }).code, AddItemIntentResponseCode::failure)
            << "an empty text is no text";
        EXPECT_EQ(GetItemAtIndexIntentHandler().handle({ work, 2 }).code, GetItemAtIndexIntentResponseCode::failure)
            << "the refused texts stored nothing";
        EXPECT_EQ(GetItemAtIndexIntentHandler().handle({ work, 0 }).content, "second")
            << "a pinboard takes new items at its front";
        EXPECT_EQ(GetItemAtIndexIntentHandler().handle({ work, 1 }).content, "first") << "its own order, from the end";

        lists.deleteList(*pinboard);
        EXPECT_EQ(adding.handle({ "third", work }).code, AddItemIntentResponseCode::failure);
        EXPECT_EQ(GetItemAtIndexIntentHandler().handle({ work, 0 }).code, GetItemAtIndexIntentResponseCode::failure);
        EXPECT_EQ(GetLatestItemIntentHandler().handle({ ItemType::text, work }).code,
            GetLatestItemIntentResponseCode::failure);
    });
}

TEST_F(IntentHandlersTest, OptionsAreEveryListInDisplayOrder)
{
    withStore([&] {
        TolvanCore::ListRepository lists;
        TolvanCore::Pinboard* first = lists.createPinboard("First", Qt::red);
        TolvanCore::Pinboard* second = lists.createPinboard("Second", Qt::blue);
        ASSERT_TRUE(first && second);
        lists.moveList(*second, 0);
        const auto options = GetItemAtIndexIntentHandler().providePinboardOptions();
        ASSERT_EQ(options.size(), 3U);
        EXPECT_EQ(options[0], (INPinboard { second->identifier(), "Second", {} }));
        EXPECT_EQ(options[1].identifier, QString(TolvanCore::PasteboardHistory::kIdentifier));
        EXPECT_EQ(options[2], (INPinboard { first->identifier(), "First", {} }));
    });
}

TEST(IntentResolutionTest, AsksForWhatIsMissing)
{
    const INPinboard list { "id", "List", {} };
    EXPECT_EQ(IntentHandlerBase::resolvePinboard(list), INPinboardResolutionResult::success(list));
    EXPECT_EQ(IntentHandlerBase::resolvePinboard(std::nullopt), INPinboardResolutionResult::needsValue());
    EXPECT_EQ(GetItemAtIndexIntentHandler::resolveIndex({ list, -3 }), GetItemAtIndexIndexResolutionResult::success(-3))
        << "no range check while resolving";
    EXPECT_EQ(GetItemAtIndexIntentHandler::resolveIndex({ list, std::nullopt }).outcome, ResolutionOutcome::needsValue);
    EXPECT_EQ(AddItemIntentHandler::resolveItem({ std::nullopt, list }).outcome, ResolutionOutcome::needsValue);
    EXPECT_EQ(AddItemIntentHandler::resolveItem({ QString(""), list }).outcome, ResolutionOutcome::needsValue);
    EXPECT_EQ(AddItemIntentHandler::resolveItem({ QString(" "), list }), StringResolutionResult::success(" "))
        << "a space is a text";
    EXPECT_EQ(GetLatestItemIntentHandler::resolveType({ ItemType::unknown, list }).outcome, ResolutionOutcome::needsValue);
    EXPECT_EQ(GetLatestItemIntentHandler::resolveType({ ItemType::link, list }), ItemTypeResolutionResult::success(ItemType::link));
}

struct RawCase {
    const char* name;
    std::int64_t raw;
    bool isCode;
    bool isItemType;
};

const RawCase kRawCases[] = {
    { "unspecified", 0, true, true },
    { "link", 2, true, true },
    { "in_progress", 3, true, false },
    { "success", 4, true, false },
    { "failure_requiring_launch", 6, true, false },
    { "past_the_codes", 7, false, false },
    { "negative", -1, false, false },
};

class IntentRawValueTest : public testing::TestWithParam<RawCase> { };

TEST_P(IntentRawValueTest, MakesOnlyKnownValues)
{
    const auto& row = GetParam();
    EXPECT_EQ(fromRawValue<GetItemAtIndexIntentResponseCode>(row.raw).has_value(), row.isCode);
    EXPECT_EQ(fromRawValue<AddItemIntentResponseCode>(row.raw).has_value(), row.isCode);
    EXPECT_EQ(fromRawValue<GetLatestItemIntentResponseCode>(row.raw).has_value(), row.isCode);
    EXPECT_EQ(fromRawValue<ItemType>(row.raw).has_value(), row.isItemType);
    if (row.isCode) {
        EXPECT_EQ(rawValue(*fromRawValue<AddItemIntentResponseCode>(row.raw)), row.raw);
    }
}

INSTANTIATE_TEST_SUITE_P(Raw, IntentRawValueTest, testing::ValuesIn(kRawCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
