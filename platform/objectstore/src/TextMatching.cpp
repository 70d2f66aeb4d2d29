#include "TextMatching.h"

#include <Platform/Predicate.h>

namespace Platform::detail {

QString foldText(const QString& text, unsigned options)
{
    if (!(options & (CaseInsensitive | DiacriticInsensitive)))
        return text;
    QString folded = text.normalized(QString::NormalizationForm_D);
    if (options & DiacriticInsensitive) {
        QString stripped;
        stripped.reserve(folded.size());
        for (const QChar c : folded) {
            const auto category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
                && category != QChar::Mark_Enclosing)
                stripped.append(c);
        }
        folded = std::move(stripped);
    }
    if (options & CaseInsensitive)
        folded = folded.toCaseFolded();
    return folded;
}

bool textOperatorMatches(int op, unsigned options, const QString& lhs, const QString& rhs)
{
    const QString left = foldText(lhs, options);
    const QString right = foldText(rhs, options);
    switch (static_cast<ComparisonOperator>(op)) {
    case ComparisonOperator::Equal:
        return left == right;
    case ComparisonOperator::NotEqual:
        return left != right;
    case ComparisonOperator::BeginsWith:
        return left.startsWith(right);
    case ComparisonOperator::EndsWith:
        return left.endsWith(right);
    case ComparisonOperator::Contains:
        return left.contains(right);
    default:
        return false;
    }
}

int compareTextByCodePoint(const QString& lhs, const QString& rhs)
{
    // UTF-16 order differs from code-point order only where surrogates meet
    // U+E000..U+FFFF; shifting both ranges fixes that.
    const auto rank = [](char16_t unit) -> int {
        if (unit >= 0xE000)
            return unit - 0x800;
        if (unit >= 0xD800)
            return unit + 0x2000;
        return unit;
    };
    const qsizetype length = std::min(lhs.size(), rhs.size());
    for (qsizetype index = 0; index < length; ++index) {
        const char16_t left = lhs.at(index).unicode();
        const char16_t right = rhs.at(index).unicode();
        if (left != right)
            return rank(left) < rank(right) ? -1 : 1;
    }
    if (lhs.size() == rhs.size())
        return 0;
    return lhs.size() < rhs.size() ? -1 : 1;
}

} // namespace Platform::detail
