#include <Platform/ArchiveError.h>
#include <Platform/Archiving.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// A type that archives itself the way the core's types do.
struct Bookmark {
    static constexpr const char* kArchiveClassName = "Tests.Bookmark";

    QString title;
    std::int64_t visits { 0 };

    void encode(KeyedArchiver& archiver) const
    {
        archiver.encode("title", title);
        archiver.encode("visits", visits);
    }

    static Result<Bookmark> decode(const KeyedUnarchiver& unarchiver)
    {
        auto title = unarchiver.decodeText("title");
        TOLVAN_TRY(title);
        auto visits = unarchiver.decodeInteger("visits");
        TOLVAN_TRY(visits);
        return Bookmark { *title, *visits };
    }

    bool operator==(const Bookmark&) const = default;
};

struct Folder {
    static constexpr const char* kArchiveClassName = "Tests.Folder";

    std::vector<Bookmark> bookmarks;

    void encode(KeyedArchiver& archiver) const { archiver.encodeObjects("bookmarks", bookmarks); }

    static Result<Folder> decode(const KeyedUnarchiver& unarchiver)
    {
        auto bookmarks = unarchiver.decodeObjects<Bookmark>("bookmarks");
        TOLVAN_TRY(bookmarks);
        return Folder { std::move(bookmarks).value() };
    }

    bool operator==(const Folder&) const = default;
};

static_assert(Archivable<Bookmark> && Archivable<Folder>);

TEST(ArchivingTest, ObjectsAndListsOfObjectsReadBackAsTheyWereWritten)
{
    Folder folder { { { "one", 1 }, { QString::fromUtf8("zwei ✓"), 2 } } };
    auto data = archiveRootObject(folder);
    ASSERT_TRUE(data) << data.error().message;
    auto decoded = unarchiveRootObject<Folder>(*data);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, folder);

    auto listData = archiveRootObjects(folder.bookmarks);
    ASSERT_TRUE(listData);
    auto list = unarchiveRootObjects<Bookmark>(*listData);
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_EQ(*list, folder.bookmarks);

    auto empty = archiveRootObjects(std::vector<Bookmark> {});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isEmpty());
    auto emptyList = unarchiveRootObjects<Bookmark>(*empty);
    ASSERT_TRUE(emptyList);
    EXPECT_TRUE(emptyList->empty());
}

TEST(ArchivingTest, ReadsObjectsOnlyAsTheClassTheyWereWrittenAs)
{
    auto data = archiveRootObject(Bookmark { "b", 1 });
    ASSERT_TRUE(data);
    auto asFolder = unarchiveRootObject<Folder>(*data);
    ASSERT_FALSE(asFolder);
    EXPECT_TRUE(hasCode(asFolder.error(), ArchiveErrorCode::TypeMismatch));

    // One object where a list is expected, and a list holding a stranger.
    EXPECT_FALSE(unarchiveRootObjects<Bookmark>(*data));
    auto mixed = archiveRootValue(ArchiveArray { archivedObject(Bookmark { "b", 1 }), archivedObject(Folder {}) });
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(unarchiveRootObjects<Bookmark>(*mixed));
}

TEST(ArchivingTest, AnObjectMissingAValueDoesNotDecode)
{
    auto data = archiveRootValue(ArchivedObject { "Tests.Bookmark", { { "title", "t" } } });
    ASSERT_TRUE(data);
    auto decoded = unarchiveRootObject<Bookmark>(*data);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(hasCode(decoded.error(), ArchiveErrorCode::MissingKey));
}

TEST(ArchivingTest, RootValueServesAsABytesCodec)
{
    ArchiveValue value = ArchiveMap { { "colors", ArchiveArray { 0xff00ff, 0x00ff00 } } };
    auto data = archiveRootValue(value);
    ASSERT_TRUE(data);
    EXPECT_EQ(unarchiveRootValue(*data).valueOr(false), value);

    KeyedArchiver withoutRoot;
    withoutRoot.encode("other", 1);
    auto missing = unarchiveRootValue(withoutRoot.encodedData().valueOr({}));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(hasCode(missing.error(), ArchiveErrorCode::MissingKey));
    EXPECT_FALSE(unarchiveRootValue(QByteArray("not an archive")));
}

} // namespace
