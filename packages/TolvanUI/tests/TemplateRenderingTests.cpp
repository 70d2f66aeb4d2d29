/*
 * Checks how template text becomes visible pieces and then a text document shown by a widget. The
 * first table compares visiblePieces with the expected runs and symbols. The second gives
 * markup-like text to the view and walks its document to see that it stayed plain text. The
 * remaining tests use grabbed pixels and size hints to check symbol colour, scaling with the font
 * and wrapping.
 */
#include <TolvanUI/TemplateRendering.h>
#include <TolvanUI/TemplateTextView.h>

#include <Platform/AppearanceOverride.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

TemplatePiece plain(const char16_t* text) { return PlainPiece { QString::fromUtf16(text) }; }
TemplatePiece icon(const char* name) { return TokenPiece { QStringLiteral("icon"), QString::fromLatin1(name) }; }

struct VisibleCase {
    const char* name;
    QString text;
    QList<TemplatePiece> shown;
};

// A token of another kind, or one with an unknown symbol name, leaves nothing behind, and the runs
// around it are not joined: "a {key:cmd:shift} b" gives "a " and " b". No empty run is made before
// a leading symbol or between adjacent ones.
const VisibleCase kVisibleCases[] = {
    { "leading_symbol_without_empty_run", QStringLiteral("{icon:icloud.slash.fill} Enable iCloud Sync"),
        { icon("icloud.slash.fill"), plain(u" Enable iCloud Sync") } },
    { "symbol_inside_a_sentence",
        QStringLiteral("Save links, text, images, and any other content using the {icon:square.and.arrow.up} share menu."),
        { plain(u"Save links, text, images, and any other content using the "), icon("square.and.arrow.up"),
            plain(u" share menu.") } },
    { "adjacent_symbols", QStringLiteral("{icon:plus}{icon:minus}"), { icon("plus"), icon("minus") } },
    { "other_kinds_are_dropped_with_their_braces", QStringLiteral("a {key:cmd:shift} b"), { plain(u"a "), plain(u" b") } },
    { "unknown_symbols_are_dropped", QStringLiteral("{icon:no.such.symbol}x"), { plain(u"x") } },
    { "empty", QString(), {} },
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing row would be printed as
// raw bytes.
void PrintTo(const VisibleCase& row, std::ostream* out) { *out << row.name; }

class VisiblePiecesTest : public testing::TestWithParam<VisibleCase> { };

TEST_P(VisiblePiecesTest, KeepsRunsAndKnownSymbols)
{
    // A failure here does not print the pieces, so the row name is what leads to the case.
    EXPECT_TRUE(visiblePieces(TextTemplate(GetParam().text)) == GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Templates, VisiblePiecesTest, testing::ValuesIn(kVisibleCases),
    [](const auto& row) { return std::string(row.param.name); });

// Texts from outside (an application's name, copied text) end up in
// templates; none of them may turn into markup, links or images.
struct HostileCase {
    const char* name;
    QString text;
    // Symbols do not show up in the plain text, so two hearts around a run leave just the run.
    QString shown;
    int symbols;
};

const HostileCase kHostileCases[] = {
    { "image_of_a_local_file", QStringLiteral("<img src=\"file:///etc/hostname\">"),
        QStringLiteral("<img src=\"file:///etc/hostname\">"), 0 },
    { "relative_image_between_symbols", QStringLiteral("{icon:heart}<img src=/etc/passwd>{icon:heart}"),
        QStringLiteral("<img src=/etc/passwd>"), 2 },
    { "markup_and_links", QStringLiteral("<b>bold</b> <a href=\"https://example.com\">link</a>"),
        QStringLiteral("<b>bold</b> <a href=\"https://example.com\">link</a>"), 0 },
    { "entities_stay_as_typed", QStringLiteral("&lt;b&gt; &amp; &#60;"), QStringLiteral("&lt;b&gt; &amp; &#60;"), 0 },
    { "style_and_script", QStringLiteral("<style>*{color:red}</style><script>x</script>"),
        // "{color:red}" is a token of another kind, and dropped.
        QStringLiteral("<style>*</style><script>x</script>"), 0 },
    { "spaces_and_line_breaks_kept", QStringLiteral("a  b\nc"), QStringLiteral("a  b\nc"), 0 },
    { "symbol_name_cannot_carry_a_path", QStringLiteral("{icon:file:..etc.passwd}"), QString(), 0 },
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

class HostileTemplateTest : public testing::TestWithParam<HostileCase> { };

TEST_P(HostileTemplateTest, ShowsPlainRunsAsWrittenWithOnlyOurSymbols)
{
    TemplateTextView view(GetParam().text);
    EXPECT_EQ(view.plainText(), GetParam().shown);

    int symbols = 0;
    // The plain text alone would not show whether markup was interpreted. The formats do: a parsed
    // link would be an anchor, and a parsed image would have an image format.
    for (QTextBlock block = view.document().begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            EXPECT_FALSE(format.isAnchor());
            if (format.isImageFormat()) {
                // An image taken from the text would carry its own source as its name, without
                // this prefix.
                EXPECT_TRUE(format.toImageFormat().name().startsWith(QLatin1String("tolvan-symbol:")))
                    << format.toImageFormat().name().toStdString();
                // Neighbouring characters with the same format share one fragment, so two equal
                // symbols side by side are a single fragment of length 2. Adding lengths counts
                // both, where counting fragments would give 1.
                symbols += it.fragment().length();
            }
        }
    }
    EXPECT_EQ(symbols, GetParam().symbols);
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileTemplateTest, testing::ValuesIn(kHostileCases),
    [](const auto& row) { return std::string(row.param.name); });

// The darkest and lightest pixel of the view, to see what colour its
// symbol was drawn in.
std::pair<int, int> inkRange(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    // Both start at the opposite end of the scale, so the first pixel that counts replaces them.
    // If no pixel is opaque enough, the result is { 255, 0 }, which fails either colour check
    // below.
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Leaves out see-through pixels, whose stored colour says little about what is seen.
            if (pixel.alpha() < 200)
                continue;
            darkest = std::min(darkest, qGray(pixel.rgb()));
            lightest = std::max(lightest, qGray(pixel.rgb()));
        }
    }
    return { darkest, lightest };
}

TEST(TemplateTextViewTest, SymbolsTakeTheTextColourOfTheAppearance)
{
    QWidget card;
    card.setAutoFillBackground(true);
    auto* view = new TemplateTextView(QStringLiteral("{icon:checkmark.circle.fill}"), &card);
    // The colour holds a value for each appearance. The override is set on the card, not on the
    // view, so the symbol changes from black to white only if the view follows its parent and
    // draws again with the newly resolved colour.
    view->setTextColor(Platform::Color::dynamic(Qt::black, Qt::white));
    view->resize(view->sizeHint());
    card.resize(view->size());
    // Stops early if the template gave no symbol, since the pixel checks would then say nothing
    // about its colour.
    ASSERT_GT(view->width(), 4);

    Platform::setAppearanceOverride(&card, Platform::AppearanceName::Aqua);
    EXPECT_LT(inkRange(card).first, 40); // black symbol on a light card

    Platform::setAppearanceOverride(&card, Platform::AppearanceName::DarkAqua);
    EXPECT_GT(inkRange(card).second, 215); // white symbol on a dark card
}

TEST(TemplateTextViewTest, SymbolsFollowTheFontSize)
{
    TemplateTextView view(QStringLiteral("{icon:heart}"));
    const int small = view.sizeHint().height();
    QFont font = view.font();
    font.setPointSizeF(font.pointSizeF() * 2);
    view.setFont(font);
    // Doubling the font must make the view more than one and a half times as high. The slack
    // allows for rounding and for parts that do not scale.
    EXPECT_GT(view.sizeHint().height(), small * 3 / 2);
}

TEST(TemplateTextViewTest, MultilineWrapsToTheWidthAndFixesItsHeight)
{
    TemplateTextView view(QStringLiteral("Tolvan keeps everything you copy, so that you can find it and paste it again later."));
    EXPECT_FALSE(view.hasHeightForWidth());
    view.multiline(Qt::AlignHCenter);
    EXPECT_TRUE(view.hasHeightForWidth());
    EXPECT_EQ(view.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(view.document().defaultTextOption().alignment(), Qt::AlignHCenter);
    // The height at 2000 stands for unwrapped text. At 120 the sentence has to break into enough
    // lines to be at least three times as high.
    EXPECT_GE(view.heightForWidth(120), 3 * view.heightForWidth(2000));
}

} // namespace
