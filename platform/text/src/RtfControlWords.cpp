/*
 * Sorts RTF control words by name into skipped destinations, known destinations, characters and
 * underline styles. The lookups keep no state, compare case exactly and expect the word without
 * its backslash or parameter.
 */
#include "RtfControlWords.h"

#include <algorithm>
#include <iterator>

namespace Platform {

bool isSkippedDestination(QByteArrayView word)
{
    static constexpr const char* kSkipped[] = {
        "annotation", "atnauthor", "atnid", "colorschememapping", "datastore", "docvar", "filetbl",
        "footer", "footerf", "footerl", "footerr", "footnote", "generator", "header", "headerf",
        "headerl", "headerr", "info", "latentstyles", "listoverridetable", "listtable", "mmathPr",
        "nonshppict", "object", "objdata", "pict", "private", "revtbl", "rsidtbl", "rxe", "shp",
        "stylesheet", "tc", "template", "themedata", "txe", "userprops", "xe", "xmlnstbl",
    };
    return std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* name) { return word == name; });
}

bool isKnownDestination(QByteArrayView word)
{
    // listtext and pntext get no handling of their own in the reader; being listed here keeps
    // their content, the written-out list markers, in the text even after \*.
    return word == "fonttbl" || word == "colortbl" || word == "field" || word == "fldinst" || word == "fldrslt"
        || word == "listtext" || word == "pntext";
}

std::optional<char16_t> characterFor(QByteArrayView word)
{
    struct Entry {
        const char* word;
        char16_t character;
    };
    // Cells end in a tab and rows in a newline, so a row of a and b comes out as a, tab, b, tab,
    // newline. \line gets U+2028 to stay distinct from a paragraph's end.
    static constexpr Entry kCharacters[] = {
        { "par", u'\n' }, { "sect", u'\n' }, { "page", u'\n' }, { "row", u'\n' },
        { "line", u'\u2028' }, { "tab", u'\t' }, { "cell", u'\t' },
        { "emdash", u'\u2014' }, { "endash", u'\u2013' }, { "emspace", u'\u2003' },
        { "enspace", u'\u2002' }, { "qmspace", u'\u2005' }, { "bullet", u'\u2022' },
        { "lquote", u'\u2018' }, { "rquote", u'\u2019' }, { "ldblquote", u'\u201C' },
        { "rdblquote", u'\u201D' }, { "zwj", u'\u200D' }, { "zwnj", u'\u200C' },
        { "ltrmark", u'\u200E' }, { "rtlmark", u'\u200F' },
    };
    for (const Entry& entry : kCharacters) {
        if (word == entry.word)
            return entry.character;
    }
    return std::nullopt;
}

bool isUnderlineWord(QByteArrayView word)
{
    return word.startsWith("ul") && word != "ulc" && word != "ulnone";
}

} // namespace Platform
