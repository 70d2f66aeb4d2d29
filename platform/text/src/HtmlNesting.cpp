#include "HtmlNesting.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// How the scan reads the markup. The importer's own reading of quotes and
// comments is not a documented contract, so the text is read both ways and
// the deeper count wins: markup hidden from one reading (inside a quoted
// value, after a comment opener) is seen by the other.
enum class Reading {
    Quoted, // quoted attribute values and comments hide what they hold; <x/> is empty
    Plain, // every '<' + letter opens a tag that ends at the next '>'; <x/> is empty only without quotes
};

struct Name {
    size_t hash { 0 };
    qsizetype length { 0 };
    bool operator==(const Name&) const = default;
};

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return !isSpace(c) && c != u'>' && c != u'/' && c != u'<' && c != u'='; }

// Names are compared by a hash with the process's random seed, so that
// closing a tag costs the same whatever its length and no page can choose
// two names that the scan would take for one.
Name nameOf(QStringView name) { return { qHash(name.toString().toLower(), QHashSeed::globalSeed()), name.size() }; }
Name nameOf(const char* name) { return nameOf(QStringView(QString::fromLatin1(name))); }

bool isOneOf(const Name& name, std::initializer_list<Name> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class Scan {
public:
    Scan(QStringView html, qsizetype limit, Reading reading)
        : m_html(html)
        , m_limit(limit)
        , m_reading(reading)
    {
    }

    qsizetype depth()
    {
        qsizetype pos = 0;
        const qsizetype size = m_html.size();
        while (pos < size && m_deepest <= m_limit) {
            const qsizetype open = m_html.indexOf(u'<', pos);
            if (open < 0 || open + 1 >= size)
                break;
            const QChar next = m_html[open + 1];
            if (m_reading == Reading::Quoted && m_html.sliced(open).startsWith(u"<!--")) {
                const qsizetype close = m_html.indexOf(u"-->", open + 4);
                if (close < 0)
                    break;
                pos = close + 3;
            } else if (next == u'!' || next == u'?') {
                const qsizetype close = m_html.indexOf(u'>', open);
                if (close < 0)
                    break;
                pos = close + 1;
            } else if (next == u'/') {
                const qsizetype nameEnd = nameEndFrom(open + 2);
                endTag(nameOf(m_html.sliced(open + 2, nameEnd - open - 2)));
                pos = nameEnd;
            } else if (isAsciiLetter(next)) {
                const qsizetype nameEnd = nameEndFrom(open + 1);
                const Name name = nameOf(m_html.sliced(open + 1, nameEnd - open - 1));
                const std::optional<std::pair<qsizetype, bool>> end = tagEnd(nameEnd);
                if (!end)
                    break; // the text ends inside the tag (what a quote hid, the plain reading saw)
                pos = end->first;
                if (!end->second)
                    startTag(name);
            } else {
                pos = open + 1;
            }
        }
        return std::min(m_deepest, m_limit + 1);
    }

private:
    qsizetype nameEndFrom(qsizetype pos) const
    {
        while (pos < m_html.size() && isNameChar(m_html[pos]))
            ++pos;
        return pos;
    }

    // Just past the tag's '>', and whether the tag is empty ("<x/>").
    std::optional<std::pair<qsizetype, bool>> tagEnd(qsizetype pos) const
    {
        if (m_reading == Reading::Plain) {
            const qsizetype close = m_html.indexOf(u'>', pos);
            if (close < 0)
                return std::nullopt;
            const QStringView inside = m_html.sliced(pos, close - pos);
            const bool hasQuotes = inside.contains(u'"') || inside.contains(u'\'');
            return std::pair { close + 1, !hasQuotes && inside.trimmed().endsWith(u'/') };
        }
        bool endsWithSlash = false;
        bool valueMayStart = false;
        while (pos < m_html.size()) {
            const QChar c = m_html[pos];
            if (c == u'>')
                return std::pair { pos + 1, endsWithSlash };
            if (isSpace(c)) {
                ++pos;
                continue;
            }
            if ((c == u'"' || c == u'\'') && valueMayStart) {
                const qsizetype close = m_html.indexOf(c, pos + 1);
                if (close < 0)
                    return std::nullopt;
                pos = close + 1;
                endsWithSlash = false;
                valueMayStart = false;
                continue;
            }
            endsWithSlash = c == u'/';
            valueMayStart = c == u'=';
            ++pos;
        }
        return std::nullopt;
    }

    void startTag(const Name& name)
    {
        static const Name kBr = nameOf("br"), kImg = nameOf("img"), kHr = nameOf("hr"), kMeta = nameOf("meta");
        static const Name kP = nameOf("p"), kLi = nameOf("li");
        static const Name kDd = nameOf("dd"), kDt = nameOf("dt"), kDl = nameOf("dl");
        static const Name kTr = nameOf("tr"), kTd = nameOf("td"), kTh = nameOf("th");
        static const Name kTable = nameOf("table"), kThead = nameOf("thead"), kTbody = nameOf("tbody"),
                          kTfoot = nameOf("tfoot"), kCaption = nameOf("caption");
        if (isOneOf(name, { kBr, kImg, kHr, kMeta }))
            return;
        if (isOneOf(name, { kP, kLi }) && !m_open.empty() && m_open.back() == name)
            m_open.pop_back();
        // Parts that only stand in their container climb to it (or to the
        // top, where there is none).
        std::vector<Name> containers;
        if (name == kDd)
            containers = { kDt, kDl };
        else if (name == kDt)
            containers = { kDl };
        else if (name == kTr)
            containers = { kTable, kThead, kTbody, kTfoot };
        else if (name == kTd || name == kTh)
            containers = { kTr };
        else if (isOneOf(name, { kThead, kTbody, kTfoot, kCaption }))
            containers = { kTable };
        if (!containers.empty()) {
            while (!m_open.empty() && std::find(containers.begin(), containers.end(), m_open.back()) == containers.end())
                m_open.pop_back();
        }
        m_open.push_back(name);
        m_deepest = std::max<qsizetype>(m_deepest, qsizetype(m_open.size()));
    }

    // Closes up to the nearest open element of the name; a stray end tag
    // closes nothing.
    void endTag(const Name& name)
    {
        const auto found = std::find(m_open.rbegin(), m_open.rend(), name);
        if (found != m_open.rend())
            m_open.erase(std::next(found).base(), m_open.end());
    }

    QStringView m_html;
    qsizetype m_limit;
    Reading m_reading;
    // Never more than limit + 1 deep: the scan stops there.
    std::vector<Name> m_open;
    qsizetype m_deepest { 0 };
};

} // namespace

qsizetype htmlNestingDepth(QStringView html, qsizetype limit)
{
    const qsizetype quoted = Scan(html, limit, Reading::Quoted).depth();
    if (quoted > limit)
        return quoted;
    return std::max(quoted, Scan(html, limit, Reading::Plain).depth());
}

} // namespace Platform
