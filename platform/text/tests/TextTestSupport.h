/*
 * Lets tests state an expected attributed string in one expression and read the difference when it
 * fails. attr builds the attributes of one span, and spans joins such spans into an
 * AttributedString to compare with. GoogleTest finds the PrintTo overloads by argument-dependent
 * lookup, so each has to stay in the namespace of the type it prints. They build on one another: a
 * Result prints its value, and an AttributedString prints the attributes of its runs.
 */
#pragma once

#include <Platform/AttributedString.h>
#include <Platform/Result.h>

#include <QColor>
#include <QString>

#include <initializer_list>
#include <ostream>
#include <utility>

// QString in failure messages as text, not as a list of 2-byte objects.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Platform {

// Builds attributes in one expression: attr().bold().size(12).
class attr {
public:
    attr bold() const { return with([](TextAttributes& a) { a.bold = true; }); }
    attr italic() const { return with([](TextAttributes& a) { a.italic = true; }); }
    attr underline() const { return with([](TextAttributes& a) { a.underline = true; }); }
    attr strikethrough() const { return with([](TextAttributes& a) { a.strikethrough = true; }); }
    attr family(const QString& name) const { return with([&](TextAttributes& a) { a.fontFamily = name; }); }
    attr size(double points) const { return with([&](TextAttributes& a) { a.fontSize = points; }); }
    attr foreground(const QColor& color) const { return with([&](TextAttributes& a) { a.foregroundColor = color; }); }
    attr background(const QColor& color) const { return with([&](TextAttributes& a) { a.backgroundColor = color; }); }
    attr link(const QString& target) const { return with([&](TextAttributes& a) { a.link = target; }); }
    attr kern(double points) const { return with([&](TextAttributes& a) { a.kern = points; }); }
    attr baselineOffset(double points) const { return with([&](TextAttributes& a) { a.baselineOffset = points; }); }
    attr alignment(TextAlignment value) const { return with([&](TextAttributes& a) { a.alignment = value; }); }

    operator TextAttributes() const { return m_value; }

private:
    // Changes a copy, so the attr a setter is called on keeps its value and can be the base of
    // several variants. The change runs before this returns, which is why the setters' lambdas can
    // capture their parameter by reference.
    template<typename Change>
    attr with(Change change) const
    {
        attr result = *this;
        change(result.m_value);
        return result;
    }

    TextAttributes m_value;
};

// Spans of text with their attributes, joined: the shape every expectation
// of these tests takes.
inline AttributedString spans(std::initializer_list<std::pair<QString, TextAttributes>> parts)
{
    AttributedString result;
    for (const auto& [text, attributes] : parts)
        result.append(text, attributes);
    return result;
}

// Prints only what is set, each item after a space: bold at 12 points gives " bold size=12". The
// optional numbers are tested for presence, so a kern of 0 still prints.
inline void PrintTo(const TextAttributes& attributes, std::ostream* out)
{
    if (attributes.bold)
        *out << " bold";
    if (attributes.italic)
        *out << " italic";
    if (attributes.underline)
        *out << " underline";
    if (attributes.strikethrough)
        *out << " strike";
    if (!attributes.fontFamily.isEmpty())
        *out << " family=\"" << attributes.fontFamily.toStdString() << '"';
    if (attributes.fontSize)
        *out << " size=" << *attributes.fontSize;
    if (attributes.foregroundColor)
        *out << " fg=" << attributes.foregroundColor->name(QColor::HexArgb).toStdString();
    if (attributes.backgroundColor)
        *out << " bg=" << attributes.backgroundColor->name(QColor::HexArgb).toStdString();
    if (!attributes.link.isEmpty())
        *out << " link=\"" << attributes.link.toStdString() << '"';
    if (attributes.kern)
        *out << " kern=" << *attributes.kern;
    if (attributes.baselineOffset)
        *out << " baseline=" << *attributes.baselineOffset;
    if (attributes.alignment)
        *out << " alignment=" << static_cast<int>(*attributes.alignment);
}

inline void PrintTo(const AttributedString& text, std::ostream* out)
{
    *out << '[';
    // A run gives its length but not its start, so the start is summed up: runs of 2 and 3 units
    // start at 0 and 2.
    qsizetype position = 0;
    for (const AttributeRun& run : text.runs()) {
        QString escaped;
        for (const QChar c : text.string().mid(position, run.length)) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
        *out << " \"" << escaped.toStdString() << "\"{";
        PrintTo(run.attributes, out);
        *out << " }";
        position += run.length;
    }
    *out << " ]";
}

template<typename T>
void PrintTo(const Result<T>& result, std::ostream* out)
{
    // Printing a success needs a PrintTo overload that can be found for T.
    if (result)
        PrintTo(result.value(), out);
    else
        *out << result.error().description();
}

inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
// The CSS green (#008000), not equal to Qt::green, which is 0, 255, 0.
inline const QColor kGreen(0, 128, 0);

} // namespace Platform
