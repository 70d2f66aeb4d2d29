#include <TolvanCore/ColorSnippet.h>

#include <TolvanCore/ColorPacking.h>

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

class ColorSnippetTest : public ModelTesting::ModelTest {};

struct ColorCase {
    const char* name;
    const char* text;
    std::optional<std::uint64_t> stored;
    const char* hex;
};

class ColorCodeTest : public ModelTesting::ModelTest, public testing::WithParamInterface<ColorCase> {};

TEST_P(ColorCodeTest, StoresTheOpaquePackedColour)
{
    ColorSnippet* item = ColorSnippet::make({ PasteboardItem::textItem(QString::fromUtf8(GetParam().text)) }, context());
    if (!GetParam().stored) {
        EXPECT_EQ(item, nullptr);
        EXPECT_FALSE(context().hasChanges());
        return;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->integerValue("color"), static_cast<qint64>(*GetParam().stored));
    EXPECT_EQ(item->hexString(), QString::fromUtf8(GetParam().hex));
    EXPECT_EQ(item->checksum(), *ColorSnippet::checksum({ PasteboardItem::textItem(QString::fromUtf8(GetParam().text)) }));
}

const ColorCase kColors[] = {
    { "mixed_case_with_hash", "#1a2B3c", 0xFF1A2B3C, "#1A2B3C" },
    { "black_keeps_alpha", "000000", 0xFF000000, "#000000" },
    { "upper_case", "FFCC00", 0xFFFFCC00, "#FFCC00" },
    { "not_hexadecimal", "zz0000", std::nullopt, "" },
    { "only_hash", "#", std::nullopt, "" },
};

INSTANTIATE_TEST_SUITE_P(Cases, ColorCodeTest, testing::ValuesIn(kColors),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ColorSnippetTest, AStoredValueWithoutAlphaReadsOpaque)
{
    ColorSnippet* item = ColorSnippet::make({ PasteboardItem::textItem("#102030") }, context());
    ASSERT_NE(item, nullptr);
    item->setValue("color", qint64 { 0x102030 });
    EXPECT_EQ(item->color(), QColor(0x10, 0x20, 0x30, 255));
}

TEST_F(ColorSnippetTest, CaseMakesADifferentItem)
{
    EXPECT_NE(ColorSnippet::checksum({ PasteboardItem::textItem("#ffcc00") }),
        ColorSnippet::checksum({ PasteboardItem::textItem("#FFCC00") }));
    EXPECT_FALSE(ColorSnippet::checksum({}));
}

} // namespace
} // namespace TolvanCore
