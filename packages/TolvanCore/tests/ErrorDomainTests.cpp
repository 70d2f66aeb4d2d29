#include "Migration/V4ImageSnippetMigrationPolicy.h"
#include "Sync/SingleEntryZip.h"

#include <TolvanCore/PasteboardWriter.h>
#include <TolvanLocalization/LocalizationBundle.h>

#include <Platform/ArchiveError.h>
#include <Platform/HotKeyCenter.h>
#include <Platform/ImageError.h>
#include <Platform/LinkMetadataError.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PasteboardError.h>
#include <Platform/SearchIndex.h>
#include <Platform/TextError.h>
#include <Platform/WorkspaceError.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using Platform::Error;
using Platform::hasCode;

// The search index and the pasteboard both number their codes from 2001: a
// failed index write once answered yes to "is the display gone?".
TEST(ErrorDomainTest, SearchErrorIsNeverAPasteboardCode)
{
    const Error sqlite = Platform::searchIndexError(Platform::SearchIndexErrorCode::Sqlite, "database is locked");
    const Error io = Platform::searchIndexError(Platform::SearchIndexErrorCode::Io, "cannot open");

    for (const auto code : { Platform::PasteboardErrorCode::NoDisplay, Platform::PasteboardErrorCode::Timeout,
             Platform::PasteboardErrorCode::Unreadable, Platform::PasteboardErrorCode::ContentChanged }) {
        EXPECT_FALSE(hasCode(sqlite, code));
        EXPECT_FALSE(hasCode(io, code));
    }
    EXPECT_TRUE(hasCode(sqlite, Platform::SearchIndexErrorCode::Sqlite));
}

// Two codes of different domains that share a number: each error matches
// its own code and not the other's.
struct CollisionCase {
    const char* name;
    std::function<Error()> first;
    std::function<bool(const Error&)> isFirst;
    std::function<Error()> second;
    std::function<bool(const Error&)> isSecond;
};

template<typename Code>
CollisionCase collision(const char* name, Code first, auto second)
{
    return {
        name,
        [first] { return Error { first, "first" }; },
        [first](const Error& error) { return hasCode(error, first); },
        [second] { return Error { second, "second" }; },
        [second](const Error& error) { return hasCode(error, second); },
    };
}

const CollisionCase kCollisions[] = {
    collision("search_sqlite_and_pasteboard_no_display", Platform::SearchIndexErrorCode::Sqlite,
        Platform::PasteboardErrorCode::NoDisplay),
    collision("search_io_and_pasteboard_timeout", Platform::SearchIndexErrorCode::Io,
        Platform::PasteboardErrorCode::Timeout),
    collision("search_damaged_and_pasteboard_unreadable", Platform::SearchIndexErrorCode::Damaged,
        Platform::PasteboardErrorCode::Unreadable),
    collision("text_not_rtf_and_hot_key_taken", Platform::TextError::NotRtf, Platform::HotKeyErrorCode::Taken),
    collision("text_rtfd_and_hot_key_unknown_key", Platform::TextError::RtfdNotSupported,
        Platform::HotKeyErrorCode::UnknownKey),
    collision("hot_key_taken_and_posix_eperm", Platform::HotKeyErrorCode::Taken, Platform::PosixErrorCode { EPERM }),
    collision("localization_no_bundle_and_text_not_rtf", TolvanLocalization::LocalizationErrorCode::NoBundle,
        Platform::TextError::NotRtf),
    collision("image_snippet_migration_and_hot_key_taken", TolvanCore::ImageSnippetMigrationError::generalFailure,
        Platform::HotKeyErrorCode::Taken),
    collision("image_snippet_migration_and_localization", TolvanCore::ImageSnippetMigrationError::generalFailure,
        TolvanLocalization::LocalizationErrorCode::NoBundle),
};

class ErrorDomainCollisionTest : public testing::TestWithParam<CollisionCase> { };

TEST_P(ErrorDomainCollisionTest, SameNumberDifferentDomainsDoNotMatch)
{
    const Error first = GetParam().first();
    const Error second = GetParam().second();

    ASSERT_EQ(first.code(), second.code()) << "the row must pair codes of the same number";
    EXPECT_NE(first.domain(), second.domain());
    EXPECT_TRUE(GetParam().isFirst(first));
    EXPECT_TRUE(GetParam().isSecond(second));
    EXPECT_FALSE(GetParam().isFirst(second));
    EXPECT_FALSE(GetParam().isSecond(first));
    EXPECT_NE(first, second);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ErrorDomainCollisionTest, testing::ValuesIn(kCollisions),
    [](const auto& row) { return std::string(row.param.name); });

// Each layer keeps the numbers its logs and analytics have always shown.
struct KeptCodeCase {
    const char* name;
    Error error;
    Platform::ErrorDomain domain;
    int code;
};

const KeptCodeCase kKeptCodes[] = {
    { "object_store_sqlite", Platform::objectStoreError(Platform::ObjectStoreErrorCode::Sqlite, ""),
        Platform::ErrorDomain::ObjectStore, 1001 },
    { "images_unreadable", Platform::imageError(Platform::ImageErrorCode::Unreadable, ""),
        Platform::ErrorDomain::Images, 1201 },
    { "archive_malformed", Platform::archiveError(Platform::ArchiveErrorCode::Malformed, ""),
        Platform::ErrorDomain::Archive, 1301 },
    { "workspace_not_found", Platform::workspaceError(Platform::WorkspaceErrorCode::NotFound, ""),
        Platform::ErrorDomain::Workspace, 1401 },
    { "link_metadata_http_status", Platform::linkMetadataError(Platform::LinkMetadataErrorCode::HttpStatus, ""),
        Platform::ErrorDomain::LinkMetadata, 1605 },
    { "search_sqlite", Platform::searchIndexError(Platform::SearchIndexErrorCode::Sqlite, ""),
        Platform::ErrorDomain::SearchIndex, 2001 },
    { "pasteboard_no_display", Platform::pasteboardError(Platform::PasteboardErrorCode::NoDisplay, ""),
        Platform::ErrorDomain::Pasteboard, 2001 },
    { "sync_zip_not_an_archive", Error { TolvanCore::detail::ZipErrorCode::NotAnArchive, "" },
        Platform::ErrorDomain::SyncZip, 2101 },
    { "writer_empty_content", Error { TolvanCore::PasteboardWriter::kEmptyContentErrorCode, "" },
        Platform::ErrorDomain::PasteboardWriter, 2501 },
    { "image_snippet_png", TolvanCore::imageSnippetMigrationError(TolvanCore::ImageSnippetMigrationError::pngCompression),
        Platform::ErrorDomain::ImageSnippetMigration, 3 },
};

class KeptCodeTest : public testing::TestWithParam<KeptCodeCase> { };

TEST_P(KeptCodeTest, KeepsItsNumber)
{
    EXPECT_EQ(GetParam().error.domain(), GetParam().domain);
    EXPECT_EQ(GetParam().error.code(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Codes, KeptCodeTest, testing::ValuesIn(kKeptCodes),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
