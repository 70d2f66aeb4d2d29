#include <TolvanLocalization/Localized.h>
#include <TolvanCore/ColorSnippet.h>

#include <TolvanCore/ColorPacking.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

namespace TolvanCore {

namespace {

// The system scanner's hexadecimal scan: leading blanks, an optional "0x",
// then as many hexadecimal digits as there are (at least one).
std::optional<std::uint64_t> scanHexadecimal(const QString& text)
{
    qsizetype position = 0;
    while (position < text.size() && text[position].isSpace())
        ++position;
    if (position + 1 < text.size() && text[position] == u'0' && (text[position + 1] == u'x' || text[position + 1] == u'X'))
        position += 2;
    std::uint64_t value = 0;
    bool hasDigit = false;
    for (; position < text.size(); ++position) {
        const char16_t unit = text[position].unicode();
        int digit = -1;
        if (unit >= u'0' && unit <= u'9')
            digit = unit - u'0';
        else if (unit >= u'a' && unit <= u'f')
            digit = unit - u'a' + 10;
        else if (unit >= u'A' && unit <= u'F')
            digit = unit - u'A' + 10;
        if (digit < 0)
            break;
        hasDigit = true;
        // An overflowing scan gives the largest value, as the scanner does.
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<std::uint64_t>(digit);
    }
    if (!hasDigit)
        return std::nullopt;
    return value;
}

} // namespace

QColor ColorSnippet::color() const
{
    return colorFromArgbValue(static_cast<std::uint64_t>(integerValue("color").value_or(0)));
}

void ColorSnippet::setColor(const QColor& color) { setValue("color", static_cast<qint64>(argbValue(color))); }

QString ColorSnippet::hexString() const
{
    return hexString(integerValue("color").value_or(0));
}

QString ColorSnippet::hexString(qint64 value)
{
    const auto rgb = static_cast<quint32>(argbValue(colorFromArgbValue(static_cast<std::uint64_t>(value))) & 0xFFFFFF);
    return (QStringLiteral("#") + QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0'))).toUpper();
}

std::vector<QVariant> ColorSnippet::sharingItems() const
{
    std::vector<QVariant> result;
    for (const PasteboardItem& item : pasteboardItems()) {
        if (auto text = item.string())
            result.emplace_back(*text);
    }
    return result;
}

QString ColorSnippet::defaultTitle() const
{
    return Localized::General::color();
}

std::optional<QString> ColorSnippet::checksum(const std::vector<PasteboardItem>& items)
{
    return Model::firstTextChecksum(items);
}

ColorSnippet* ColorSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    std::optional<QString> text = items.empty() ? std::nullopt : items.front().string();
    std::optional<std::uint64_t> number = text ? scanHexadecimal(QString(*text).remove(u'#')) : std::nullopt;
    if (!number) {
        Model::logError("ColorSnippet", "Can't create color snippet: unexpected color code");
        return nullptr;
    }
    const QColor color = colorFromArgbValue(*number);
    auto* item = makeBase<ColorSnippet>(items, context);
    if (!item) {
        Model::logError("ColorSnippet", "Unexpected snippet type");
        return nullptr;
    }
    item->setColor(color);
    return item;
}

const std::set<std::string>& ColorSnippet::syncedPropertyKeys() const
{
    static const std::set<std::string> keys = [] {
        auto all = snippetSyncedPropertyKeys();
        all.insert("color");
        return all;
    }();
    return keys;
}

} // namespace TolvanCore
