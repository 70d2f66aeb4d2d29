/*
 * Parses RTF into attributed text in one pass over the tokenizer's output. Text bytes gather in
 * m_pendingBytes and are decoded together by flush(), which sends the result to the output, a font
 * name or a field instruction, depending on the current destination. Whatever changes the state
 * must therefore flush first, while the old font and destination still apply. Groups save and
 * restore that state through m_stack, whereas fonts, colours and field instructions live in the
 * parser and outlast the group that defined them. Groups nested in a skipped destination are
 * merely counted, without touching the stack.
 */
#include <Platform/RtfReader.h>

#include <Platform/TextError.h>

#include "RtfControlWords.h"
#include "RtfFieldInstruction.h"
#include "RtfTextDecoder.h"
#include "RtfTokenizer.h"

#include <QByteArray>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace Platform {

namespace {

enum class Destination { Text, FontTable, ColorTable, FieldInstruction };

// What a group inherits from its parent and takes back with it when it ends.
struct GroupState {
    TextAttributes attributes;
    int fontCharset { -1 }; // of the selected font; -1 while none is selected
    int unicodeSkip { 1 };
    Destination destination { Destination::Text };
    int field { -1 }; // the field whose parts this group holds
};

struct FontEntry {
    QString family;
    int charset { 0 };
};

class RtfParser {
public:
    explicit RtfParser(QByteArrayView input)
        : m_tokenizer(input)
    {
    }

    Result<AttributedString> parse();

private:
    bool endGroup();
    void controlWord(const RtfToken& token);
    void controlSymbol(char symbol);
    void textBytes(QByteArrayView bytes);
    void textByte(char byte);
    void emitText(const QString& text);
    void flush();
    void appendToDestination(const QString& text);
    int codePage() const;
    void commitFontEntry();
    void selectFont(int number);
    std::optional<QColor> color(int index) const;

    RtfTokenizer m_tokenizer;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    int m_skipDepth { 0 };   // inside a skipped destination: its nesting
    int m_pendingSkip { 0 }; // fallback characters still to skip after \uN
    // Set by \* until the next control word, which decides whether the group is skipped.
    bool m_ignorable { false };

    QByteArray m_pendingBytes; // text bytes not yet decoded
    RtfTextDecoder m_decoder;
    int m_documentCodePage { kWesternCodePage };
    int m_defaultFont { -1 };

    std::map<int, FontEntry> m_fonts;
    bool m_fontInProgress { false };
    int m_fontNumber { 0 };
    // Size of m_stack when the open entry began, so that the end of a group nested in the entry
    // does not commit it.
    std::size_t m_fontEntryDepth { 0 };
    FontEntry m_fontEntry;

    std::vector<std::optional<QColor>> m_colors;
    int m_red { 0 };
    int m_green { 0 };
    int m_blue { 0 };
    // Tells an entry without components, the automatic colour, from black given as three zeros.
    bool m_colorHasComponent { false };

    // Reached through GroupState::field, an index rather than a pointer because the vector grows
    // while outer fields are still open.
    std::vector<QString> m_fieldInstructions;
    AttributedString m_output;
};

Result<AttributedString> RtfParser::parse()
{
    for (;;) {
        // Checked before every token, so the run list stays bounded even when the input switches
        // attributes after each character.
        if (m_output.runs().size() > static_cast<std::size_t>(kMaxRtfRuns))
            return Error { TextError::InputTooLarge, "RTF document has more formatting runs than the reader accepts" };
        const RtfToken token = m_tokenizer.next();
        switch (token.kind) {
        case RtfToken::Kind::End:
            // Whatever groups are still open close here.
            flush();
            return std::move(m_output);
        case RtfToken::Kind::GroupStart:
            flush();
            m_pendingSkip = 0;
            if (m_skipDepth > 0) {
                ++m_skipDepth;
                break;
            }
            // Groups inside a skipped destination never get this far, so they do not count toward
            // the limit.
            if (m_stack.size() >= static_cast<std::size_t>(kMaxRtfGroupDepth))
                return Error { TextError::NestingTooDeep, "RTF groups nest too deeply" };
            m_stack.push_back(m_state);
            break;
        case RtfToken::Kind::GroupEnd:
            flush();
            m_pendingSkip = 0;
            // \pict sets the depth to 1 and an inner brace makes it 2. The inner end brings it
            // back to 1 and stops here; the outer end reaches 0 and goes on to restore the state
            // pushed before \pict.
            if (m_skipDepth > 0 && --m_skipDepth > 0)
                break;
            if (!endGroup())
                return std::move(m_output);
            break;
        case RtfToken::Kind::ControlWord:
            if (m_skipDepth > 0 || m_pendingSkip > 0) {
                // A whole control word counts as one fallback character, and so does \bin together
                // with its data.
                if (m_pendingSkip > 0)
                    --m_pendingSkip;
                // Binary data may hold braces, so it is passed over even here.
                if (token.word == "bin" && token.hasParameter)
                    m_tokenizer.skip(token.parameter);
                break;
            }
            flush();
            controlWord(token);
            break;
        case RtfToken::Kind::ControlSymbol:
            if (m_skipDepth > 0)
                break;
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                break;
            }
            controlSymbol(token.symbol);
            break;
        case RtfToken::Kind::HexByte:
            if (m_skipDepth > 0)
                break;
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                break;
            }
            // Control bytes are no text, as in literal form; unlike a literal
            // ";", \'3b belongs to a font name and does not end its entry.
            if (m_state.destination != Destination::ColorTable && (token.byte >= 0x20 || token.byte == '\t'))
                m_pendingBytes.append(static_cast<char>(token.byte));
            break;
        case RtfToken::Kind::Text:
            if (m_skipDepth == 0)
                textBytes(token.text);
            break;
        }
    }
}

// Ends the current group; false when it was the document's outermost one.
bool RtfParser::endGroup()
{
    // Covers an entry that lacks its semicolon. In {\f0 A{\*\falt B}} the inner group ends one
    // level deeper than \f0 stood, so the entry stays open until the outer brace.
    if (m_state.destination == Destination::FontTable && m_fontInProgress && m_stack.size() <= m_fontEntryDepth)
        commitFontEntry();
    if (m_stack.empty())
        return false;
    m_state = m_stack.back();
    m_stack.pop_back();
    // A \* left without a control word must not affect what follows the group.
    m_ignorable = false;
    return !m_stack.empty();
}

void RtfParser::controlWord(const RtfToken& token)
{
    const QByteArrayView word = token.word;
    const int parameter = token.parameter;
    // \b and \b1 switch on, \b0 switches off.
    const bool on = !token.hasParameter || parameter != 0;

    // After \* an unfamiliar word hides the rest of its group. The opening brace has already
    // pushed the state, so a depth of 1 is enough for the closing brace to restore it.
    if (m_ignorable) {
        m_ignorable = false;
        if (!isKnownDestination(word)) {
            m_skipDepth = 1;
            return;
        }
    }
    if (isSkippedDestination(word)) {
        m_skipDepth = 1;
        return;
    }
    if (word == "bin") {
        if (token.hasParameter)
            m_tokenizer.skip(parameter);
        return;
    }

    // Inside the table \f opens an entry instead of selecting a font. Committing first saves a
    // previous entry whose semicolon was missing.
    if (m_state.destination == Destination::FontTable) {
        if (word == "f") {
            commitFontEntry();
            m_fontInProgress = true;
            m_fontNumber = parameter;
            m_fontEntry = {};
            m_fontEntryDepth = m_stack.size();
            return;
        }
        if (word == "fcharset") {
            m_fontEntry.charset = parameter;
            return;
        }
    }
    if (m_state.destination == Destination::ColorTable) {
        const int component = std::clamp(parameter, 0, 255);
        if (word == "red" || word == "green" || word == "blue") {
            (word == "red" ? m_red : word == "green" ? m_green : m_blue) = component;
            m_colorHasComponent = true;
        }
        // Returns for other words too, so that none of them changes attributes or emits a
        // character from inside the colour table.
        return;
    }

    if (const std::optional<char16_t> character = characterFor(word)) {
        emitText(QString(QChar(*character)));
        return;
    }

    TextAttributes& attributes = m_state.attributes;
    if (word == "fonttbl") {
        m_state.destination = Destination::FontTable;
    } else if (word == "colortbl") {
        m_state.destination = Destination::ColorTable;
    } else if (word == "field") {
        m_fieldInstructions.emplace_back();
        m_state.field = static_cast<int>(m_fieldInstructions.size()) - 1;
    } else if (word == "fldinst") {
        m_state.destination = Destination::FieldInstruction;
    } else if (word == "fldrslt") {
        m_state.destination = Destination::Text;
        // Both parts of a field inherit its index from the enclosing group, so the instruction
        // collected under \fldinst is found here. It has to come before the result, and the link
        // ends with this group.
        if (m_state.field >= 0) {
            const QString link = hyperlinkTarget(m_fieldInstructions[static_cast<std::size_t>(m_state.field)]);
            if (!link.isEmpty())
                attributes.link = link;
        }
    } else if (word == "u") {
        emitText(QString(QChar(static_cast<char16_t>(parameter & 0xFFFF))));
        m_pendingSkip = m_state.unicodeSkip;
    } else if (word == "uc") {
        m_state.unicodeSkip = std::clamp(parameter, 0, 0xFFFF);
    } else if (word == "ansicpg") {
        if (parameter > 0)
            m_documentCodePage = parameter;
    } else if (word == "ansi") {
        m_documentCodePage = kWesternCodePage;
    } else if (word == "mac") {
        m_documentCodePage = 10000;
    } else if (word == "pc") {
        m_documentCodePage = 437;
    } else if (word == "pca") {
        m_documentCodePage = 850;
    } else if (word == "deff") {
        m_defaultFont = parameter;
    } else if (word == "plain") {
        // The link comes from the field rather than from character formatting, so \plain must not
        // remove it.
        const QString link = attributes.link;
        attributes = {};
        attributes.link = link;
        // While this is -1, codePage() falls back to the charset of the default font.
        m_state.fontCharset = -1;
    } else if (word == "b") {
        attributes.bold = on;
    } else if (word == "i") {
        attributes.italic = on;
    } else if (word == "ulnone") {
        attributes.underline = false;
    } else if (isUnderlineWord(word)) {
        attributes.underline = on;
    } else if (word == "strike" || word == "striked") {
        attributes.strikethrough = on;
    } else if (word == "f") {
        selectFont(parameter);
    } else if (word == "fs") {
        // Half points; a bare \fs is the RTF default of 12 points.
        if (!token.hasParameter)
            attributes.fontSize = 12.0;
        else if (parameter > 0)
            attributes.fontSize = parameter / 2.0;
        else
            attributes.fontSize.reset();
    } else if (word == "cf") {
        attributes.foregroundColor = color(parameter);
    } else if (word == "cb" || word == "highlight" || word == "chcbpat") {
        attributes.backgroundColor = color(parameter);
    }
}

void RtfParser::controlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Joins the pending bytes so that it is decoded in order with its neighbours. In a field
        // instruction this turns the source's \\l into the \l that hyperlinkTarget looks for.
        textByte(symbol);
        break;
    case '~':
        emitText(QString(QChar(u'\u00A0')));
        break;
    case '_':
        emitText(QString(QChar(u'\u2011')));
        break;
    case '\n':
    case '\r':
        emitText(QStringLiteral("\n"));
        break;
    case '*':
        m_ignorable = true;
        break;
    default:
        // \- (optional hyphen), \| and \: (index marks) and anything unknown
        // leave no character.
        break;
    }
}

void RtfParser::textBytes(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        // Line ends only lay out the RTF source; they are no characters, not
        // even fallback characters to skip.
        if (byte == '\r' || byte == '\n')
            continue;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            continue;
        }
        textByte(byte);
    }
}

void RtfParser::textByte(char byte)
{
    if (static_cast<unsigned char>(byte) < 0x20 && byte != '\t')
        return;
    switch (m_state.destination) {
    case Destination::ColorTable:
        if (byte == ';') {
            // With \colortbl;\red255; nothing is stored as index 0 and red as index 1, so \cf0
            // clears the colour and \cf1 sets red. The empty entry has to take a place to keep the
            // numbering.
            m_colors.push_back(m_colorHasComponent ? std::optional<QColor>(QColor(m_red, m_green, m_blue)) : std::nullopt);
            m_red = m_green = m_blue = 0;
            m_colorHasComponent = false;
        }
        return;
    case Destination::FontTable:
        if (byte == ';') {
            // The last bytes of the name are still pending and must reach the entry before it
            // closes.
            flush();
            commitFontEntry();
            return;
        }
        break;
    case Destination::Text:
    case Destination::FieldInstruction:
        break;
    }
    m_pendingBytes.append(byte);
}

void RtfParser::flush()
{
    if (m_pendingBytes.isEmpty())
        return;
    // Decoded in one piece because a character may take two bytes, each written as its own \'xx.
    const QString text = m_decoder.decode(m_pendingBytes, codePage());
    m_pendingBytes.clear();
    appendToDestination(text);
}

void RtfParser::emitText(const QString& text)
{
    // Bytes read before this character come before it.
    flush();
    appendToDestination(text);
}

void RtfParser::appendToDestination(const QString& text)
{
    switch (m_state.destination) {
    case Destination::Text:
        m_output.append(text, m_state.attributes);
        break;
    case Destination::FontTable:
        if (m_fontInProgress)
            m_fontEntry.family.append(text);
        break;
    case Destination::FieldInstruction:
        if (m_state.field >= 0)
            m_fieldInstructions[static_cast<std::size_t>(m_state.field)].append(text);
        break;
    case Destination::ColorTable:
        break;
    }
}

int RtfParser::codePage() const
{
    int charset = m_state.fontCharset;
    if (m_state.destination == Destination::FontTable) {
        // A name is decoded with the charset of its own entry, so \fcharset affects just the bytes
        // that come after it.
        charset = m_fontInProgress ? m_fontEntry.charset : -1;
    } else if (charset < 0) {
        // Looked up at decoding time because \deff may stand before the font table that defines
        // its number.
        const auto defaultFont = m_fonts.find(m_defaultFont);
        if (defaultFont != m_fonts.end())
            charset = defaultFont->second.charset;
    }
    // Zero means that the charset settles no code page, so the document's own applies.
    const int fromCharset = codePageForRtfCharset(charset);
    return fromCharset != 0 ? fromCharset : m_documentCodePage;
}

void RtfParser::commitFontEntry()
{
    if (!m_fontInProgress)
        return;
    m_fontInProgress = false;
    m_fontEntry.family = m_fontEntry.family.trimmed();
    // A number defined twice keeps the later entry; text already decoded is not revisited.
    m_fonts[m_fontNumber] = std::move(m_fontEntry);
    m_fontEntry = {};
}

void RtfParser::selectFont(int number)
{
    const auto font = m_fonts.find(number);
    if (font == m_fonts.end()) {
        // An undefined number drops the previous font, so its family and charset do not linger on
        // the text that follows.
        m_state.attributes.fontFamily.clear();
        m_state.fontCharset = -1;
        return;
    }
    m_state.attributes.fontFamily = font->second.family;
    m_state.fontCharset = font->second.charset;
}

std::optional<QColor> RtfParser::color(int index) const
{
    // An index outside the table reads as no colour, so with two entries \cf9 clears the colour
    // instead of keeping the old one.
    if (index < 0 || static_cast<std::size_t>(index) >= m_colors.size())
        return std::nullopt;
    return m_colors[static_cast<std::size_t>(index)];
}

} // namespace

bool isFlattenedRtfd(QByteArrayView bytes)
{
    return bytes.startsWith("rtfd");
}

Result<AttributedString> readRtf(QByteArrayView rtf)
{
    if (rtf.size() > kMaxRtfBytes)
        return Error { TextError::InputTooLarge, "RTF document is larger than the reader accepts" };
    if (isFlattenedRtfd(rtf))
        return Error { TextError::RtfdNotSupported, "RTFD is not supported" };

    qsizetype start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r' || rtf[start] == '\n'))
        ++start;
    const QByteArrayView document = rtf.sliced(start);
    // Parsing starts right at this brace, which makes its group the outermost one; whatever
    // follows its end is ignored.
    if (!document.startsWith("{\\rtf"))
        return Error { TextError::NotRtf, "Not an RTF document" };
    return RtfParser(document).parse();
}

} // namespace Platform
