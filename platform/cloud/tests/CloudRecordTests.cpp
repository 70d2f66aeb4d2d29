/*
 * Pins down how records and change tokens turn into bytes and back, and how a record tracks its
 * edits. Encoding system fields keeps a record's identity, tag and times but drops its values, so
 * a decoded record starts with no keys and no changes. Both decoders are strict: input that is cut
 * short or has fields of the wrong kind gives an error rather than a partly filled object.
 */
#include <Platform/CloudRecord.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/ServerChangeToken.h>

#include <gtest/gtest.h>

namespace Platform {
namespace {

TEST(CloudRecordTest, SystemFieldsRoundTripWithoutValues)
{
    CloudRecord record("Item", CloudRecordID { "a", "Main" });
    record.set("text", QStringLiteral("secret"));
    record.setSystemFields("tag1", CloudTimestamp { 10 }, CloudTimestamp { 20 }, "device-1");
    auto decoded = CloudRecord::fromSystemFields(record.encodeSystemFields());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->recordID(), record.recordID());
    EXPECT_EQ(decoded->recordType(), "Item");
    EXPECT_EQ(decoded->changeTag(), "tag1");
    EXPECT_EQ(decoded->modified(), CloudTimestamp { 20 });
    EXPECT_TRUE(decoded->allKeys().isEmpty());
    EXPECT_TRUE(decoded->changedKeys().isEmpty());
    // The text was set before encoding, so this would catch a value leaking into the bytes even if
    // decoding ignored it.
    EXPECT_FALSE(record.encodeSystemFields().contains("secret"));
}

TEST(CloudRecordTest, FromSystemFieldsRefusesOtherShapes)
{
    const QByteArray good = CloudRecord("Item", CloudRecordID { "a", "Main" }).encodeSystemFields();
    // Built by hand with KeyedArchiver, since encodeSystemFields cannot produce these shapes. The
    // archive itself is well formed, so the refusal has to come from checking its keys.
    auto withExtra = [] {
        KeyedArchiver archiver;
        for (const char* key : { "type", "name", "zone", "changeTag", "modifiedBy" })
            archiver.encode(key, QStringLiteral("x"));
        archiver.encode("created", std::int64_t(0));
        archiver.encode("modified", std::int64_t(0));
        archiver.encode("extra", std::int64_t(0));
        return *archiver.encodedData();
    };
    auto wrongType = [] {
        KeyedArchiver archiver;
        for (const char* key : { "type", "name", "zone", "changeTag", "modifiedBy" })
            archiver.encode(key, QStringLiteral("x"));
        // Text that reads as a number is still refused: the stored type counts, not whether it
        // could be converted.
        archiver.encode("created", QStringLiteral("0"));
        archiver.encode("modified", std::int64_t(0));
        return *archiver.encodedData();
    };
    EXPECT_FALSE(CloudRecord::fromSystemFields(good.left(good.size() - 1)));
    // One byte too many is refused as firmly as one too few, so trailing data is not skipped over.
    EXPECT_FALSE(CloudRecord::fromSystemFields(good + '\0'));
    EXPECT_FALSE(CloudRecord::fromSystemFields(withExtra()));
    EXPECT_FALSE(CloudRecord::fromSystemFields(wrongType()));
    EXPECT_FALSE(CloudRecord::fromSystemFields({}));
}

TEST(CloudRecordTest, SetAndRemoveMarkKeysChanged)
{
    CloudRecord record("Item", CloudRecordID { "a", "Main" });
    record.set("b", std::int64_t(1));
    record.set("a", 1.5);
    record.remove("a");
    // Removing a key that had no value still marks it changed. The key a, set and then removed,
    // likewise leaves no value but stays in changedKeys, which lists its keys sorted: b was set
    // first, yet a comes before it.
    record.remove("never");
    EXPECT_EQ(record.allKeys(), QStringList { "b" });
    EXPECT_EQ(record.changedKeys(), (QStringList { "a", "b", "never" }));
}

TEST(ServerChangeTokenTest, ArchivesStrictly)
{
    const ServerChangeToken token("0b7e2a3c-5d1f-4e6a-9c8b-2f4d6e8a0c1e", 42);
    auto decoded = ServerChangeToken::unarchive(token.archive());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, token);
    // The sequence is 42 in both, so the first part alone is enough to make two tokens differ.
    EXPECT_NE(*decoded, ServerChangeToken("epoch-2", 42));
    EXPECT_FALSE(ServerChangeToken::unarchive(token.archive().chopped(1)));
    // An empty first part and a negative sequence can both be archived; it is unarchive that turns
    // them away.
    EXPECT_FALSE(ServerChangeToken::unarchive(ServerChangeToken("", 1).archive()));
    EXPECT_FALSE(ServerChangeToken::unarchive(ServerChangeToken("e", -1).archive()));
    // The text shows the sequence and leaves out the first part of the token.
    EXPECT_EQ(token.debugText(), "ServerChangeToken(sequence 42)");
}

} // namespace
} // namespace Platform
