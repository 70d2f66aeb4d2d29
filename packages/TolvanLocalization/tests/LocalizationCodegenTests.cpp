#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct CodegenRun {
    int exitCode { -1 };
    QString errors;
    QString header;
};

CodegenRun runCodegen(const QByteArray& table)
{
    QTemporaryDir dir;
    const QString tablePath = dir.filePath(QStringLiteral("Localizable.json"));
    QFile file(tablePath);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(table);
    file.close();

    QProcess process;
    process.start(QStringLiteral(TOLVAN_LOCALIZATION_CODEGEN), { tablePath, dir.filePath(QStringLiteral("out")) });
    if (!process.waitForFinished(60000))
        return {};
    CodegenRun run { process.exitCode(), QString::fromUtf8(process.readAllStandardError()), {} };
    QFile header(dir.filePath(QStringLiteral("out/include/TolvanLocalization/Localized.h")));
    if (header.open(QIODevice::ReadOnly))
        run.header = QString::fromUtf8(header.readAll());
    return run;
}

TEST(LocalizationCodegen, GeneratesMembersOfEachKind)
{
    const auto run = runCodegen(R"({
        "%d items": { "plural": "%#@items@" },
        "general.action.copy": "Copy",
        "alert.delete-pinboard.title": "Delete \"%@\"?"
    })");
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.header.contains(QStringLiteral("namespace Localized {\n\n// \"%d items\"\nQString dItems(std::int64_t count);")));
    EXPECT_TRUE(run.header.contains(QStringLiteral("namespace Localized::General::Action {")));
    EXPECT_TRUE(run.header.contains(QStringLiteral("const QString& copy();")));
    EXPECT_TRUE(run.header.contains(QStringLiteral("QString title(const Platform::FormatArgument& argument);")));
}

struct BadTableCase {
    const char* name;
    const char* table;
    const char* message;
};

const BadTableCase kBadTables[] = {
    { "duplicate_key", R"({ "general.copy": "Copy", "general.copy": "Copy again" })", "\"general.copy\": appears twice" },
    { "same_member", R"({ "general.get-started": "a", "general.get_started": "b" })", "has the same member as" },
    { "literal_percent", R"({ "general.done": "100% done" })", "no \"%\" other than one \"%@\"" },
    { "printf_directive", R"({ "general.count": "%d done" })", "no \"%\" other than one \"%@\"" },
    { "two_arguments", R"({ "general.pair": "%@ and %@" })", "at most one argument" },
    { "bad_plural", R"({ "%d items": { "plural": "%d items" } })", "one variable" },
    { "not_a_text", R"({ "general.copy": 12 })", "expected a text" },
    { "empty_component", R"({ "general..copy": "Copy" })", "not a dotted path" },
    { "not_json", "{ nope", "parse" },
};

void PrintTo(const BadTableCase& row, std::ostream* out) { *out << row.name; }

class LocalizationCodegenBadTableTest : public testing::TestWithParam<BadTableCase> { };

TEST_P(LocalizationCodegenBadTableTest, StopsTheBuildNamingTheFault)
{
    const auto run = runCodegen(GetParam().table);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(GetParam().message))) << run.errors.toStdString();
    EXPECT_TRUE(run.header.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tables, LocalizationCodegenBadTableTest, testing::ValuesIn(kBadTables),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
