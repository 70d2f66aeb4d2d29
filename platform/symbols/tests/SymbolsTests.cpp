/*
 * Checks the symbol set through its public functions, by reading back the pixels they produce. Two
 * parameterized suites run over tables of names, one that must be drawn and one that must be
 * refused, so covering another name takes only a new row. The remaining tests look at properties
 * of the rendering itself: distinct shapes, tint, size and transparency. Many pixel checks use a
 * 48-pixel side, where one unit of the 24-unit grid is two pixels.
 */
#include <Platform/Symbols.h>

#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>

using namespace Platform;

namespace {

// Every name the screens and texts use.
const char* const kUsedNames[] = { "checkmark", "checkmark.circle", "checkmark.circle.fill", "checkmark.icloud.fill",
    "xmark", "xmark.circle.fill", "control", "option", "shift", "command", "keyboard", "chevron.right", "plus", "minus",
    "ellipsis", "magnifyingglass", "gearshape", "safari", "globe", "heart", "square.and.arrow.up", "icloud.slash.fill",
    "questionmark.app", "questionmark.circle", "exclamationmark.triangle", "exclamationmark.triangle.fill",
    "exclamationmark.circle.fill", "clock.arrow.circlepath", "arrow.triangle.branch", "arrow.up.to.line",
    "arrow.down.to.line", "text.justify.leading", "1.circle",
    "2.circle", "3.circle", "4.circle", "5.circle", "6.circle", "7.circle", "8.circle", "9.circle", "logo.twitter",
    "logo.facebook", "logo.linkedin", "logo.dribbble" };

// Counts faint antialiased edge pixels too, since any alpha above zero is enough.
int coveredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

class UsedSymbolTest : public testing::TestWithParam<const char*> { };

TEST_P(UsedSymbolTest, IsDrawnInsideItsSquare)
{
    const QString name = QString::fromLatin1(GetParam());
    ASSERT_TRUE(hasSymbol(name));
    EXPECT_TRUE(symbolNames().contains(name));
    const auto image = symbolImage(name, 48, Qt::black);
    ASSERT_TRUE(image);
    // A low floor, 96 of 2304 pixels, which catches a drawing that leaves little or nothing on the
    // image.
    EXPECT_GT(coveredPixels(*image), 48 * 2);
    // Strokes keep clear of the square's edges, so nothing is cut off.
    for (int i = 0; i < 48; ++i) {
        // The outermost pixel is half a grid unit wide, so the centre line of a 2-unit stroke has
        // to stay at least 1.5 units from the edge. ASSERT ends the test at the first covered
        // pixel instead of reporting a whole side.
        for (const QPoint edge : { QPoint(i, 0), QPoint(i, 47), QPoint(0, i), QPoint(47, i) })
            ASSERT_EQ(qAlpha(image->pixel(edge)), 0) << "at " << edge.x() << "," << edge.y();
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so "checkmark.circle"
// runs as "checkmark_circle".
INSTANTIATE_TEST_SUITE_P(Names, UsedSymbolTest, testing::ValuesIn(kUsedNames), [](const auto& row) {
    std::string name = row.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// The label is kept apart from the symbol because values such as the empty string or "plus "
// cannot name a test.
struct UnknownCase {
    const char* name;
    const char* symbol;
};

// The circle rows sit on both sides of the accepted form: "0.circle" has the right 8 characters
// but a digit below 1, while "10.circle" has 9 characters.
const UnknownCase kUnknown[] = {
    { "empty", "" },
    { "not_in_the_set", "heart.fill" },
    { "zero_circle", "0.circle" },
    { "ten_circle", "10.circle" },
    { "case_matters", "Checkmark" },
    { "trailing_space", "plus " },
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the struct's raw bytes.
void PrintTo(const UnknownCase& row, std::ostream* out) { *out << row.name; }

class UnknownSymbolTest : public testing::TestWithParam<UnknownCase> { };

TEST_P(UnknownSymbolTest, GivesNone)
{
    const QString name = QString::fromLatin1(GetParam().symbol);
    EXPECT_FALSE(hasSymbol(name));
    EXPECT_FALSE(symbolImage(name, 16, Qt::black));
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    EXPECT_FALSE(paintSymbol(painter, name, QRectF(0, 0, 16, 16), Qt::black));
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownSymbolTest, testing::ValuesIn(kUnknown),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SymbolsTest, EveryNameHasItsOwnDrawing)
{
    QSet<QByteArray> drawings;
    for (const QString& name : symbolNames()) {
        const QImage image = *symbolImage(name, 32, Qt::black);
        // Copies the pixels, so the set's entries outlive the image. All images share one size,
        // format and tint, so equal bytes mean equal shapes.
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(drawings.contains(bytes)) << name.toStdString() << " looks like another symbol";
        drawings.insert(bytes);
    }
}

TEST(SymbolsTest, TintsTheShapeAndKeepsTheTintsAlpha)
{
    const QColor tint(255, 0, 0, 128);
    // Converted out of premultiplied form so that red reads near 255 even where the alpha is low;
    // the bounds below leave room for rounding.
    const QImage image = symbolImage(QStringLiteral("heart"), 24, tint)->convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            // Coverage can only lower the tint's alpha, so 128 is the ceiling. Counting pixels at
            // 126 or more then shows that the inside of the heart reaches it.
            ASSERT_LE(qAlpha(pixel), 128);
            EXPECT_GE(qRed(pixel), 250);
            EXPECT_LE(qGreen(pixel) + qBlue(pixel), 4);
            opaque += qAlpha(pixel) >= 126;
        }
    }
    EXPECT_GT(opaque, 20);
}

TEST(SymbolsTest, SizesInPointsAtTheDevicePixelRatio)
{
    const auto image = symbolImage(QStringLiteral("plus"), 16, Qt::black, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(32, 32));
    EXPECT_EQ(image->devicePixelRatio(), 2);
    // Zero and the negative size fail the sign check, NaN the finite check, and 1e9 is finite but
    // past the pixel limit.
    for (const qreal bad : { 0.0, -4.0, std::numeric_limits<qreal>::quiet_NaN(), 1e9 })
        EXPECT_FALSE(symbolImage(QStringLiteral("plus"), bad, Qt::black)) << bad;
}

TEST(SymbolsTest, KnockedOutMarksShowWhatIsBehind)
{
    // The cross of "xmark.circle.fill" meets at the centre; around it the
    // disc is solid.
    const QImage alone = *symbolImage(QStringLiteral("xmark.circle.fill"), 48, Qt::black);
    // At two pixels a unit, (24, 24) lies at the grid's centre (12, 12) and (24, 8) at (12, 4),
    // above the cross but within the disc.
    EXPECT_EQ(qAlpha(alone.pixel(24, 24)), 0);
    EXPECT_EQ(qAlpha(alone.pixel(24, 8)), 255);

    QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::yellow);
    {
        // The inner scope destroys the painter, which ends painting before the canvas is read.
        QPainter painter(&canvas);
        EXPECT_TRUE(paintSymbol(painter, QStringLiteral("xmark.circle.fill"), QRectF(0, 0, 48, 48), Qt::blue));
    }
    EXPECT_EQ(canvas.pixelColor(24, 24), QColor(Qt::yellow));
    EXPECT_EQ(canvas.pixelColor(24, 8), QColor(Qt::blue));
}

} // namespace
