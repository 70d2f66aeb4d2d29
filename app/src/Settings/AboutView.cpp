#include <TolvanApp/Settings/AboutView.h>

#include <TolvanApp/AppConfiguration.h>
#include <TolvanApp/SemanticVersion.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanPlatform/URL.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/Window.h>

#include <Platform/BuildInfo.h>
#include <Platform/DesktopApplicationIcon.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Tolvan {

namespace {

constexpr int kIconSide = 120;
constexpr int kGlyphSide = 12;
constexpr int kCopyrightWidth = 200;

// The length is passed along because a string_view need not end in a null byte.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A text link: the secondary content colour, the primary one while pressed;
// no border, background or underline.
class LinkButton final : public QPushButton {
public:
    LinkButton(const QString& title, QWidget* parent)
        : QPushButton(title, parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(TolvanUI::Fonts::body());
    }

    // Measures the bare text instead of asking the style for button metrics, so a link takes
    // little more room than its words: text of 80 by 16 asks for 82 by 20.
    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(2, 4); }

protected:
    // The base class is not called, so the style draws no frame; the colour is resolved at each
    // paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen((isDown() ? TolvanUI::Palette::primaryContent() : TolvanUI::Palette::secondaryContent()).resolved(this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Prefers the application's window icon, then the desktop's icon for the bundle identifier, and
// returns a null pixmap when both are missing. At a ratio of 1.5 the result is 180 device pixels
// square and is drawn as 120.
QPixmap applicationIcon(qreal devicePixelRatio)
{
    const int side = qRound(kIconSide * devicePixelRatio);
    QPixmap pixmap = QGuiApplication::windowIcon().pixmap(QSize(kIconSide, kIconSide), devicePixelRatio);
    if (pixmap.isNull()) {
        const QImage generic = Platform::desktopApplicationIcon(fromView(Platform::kBundleIdentifier), side);
        pixmap = QPixmap::fromImage(generic);
    }
    if (!pixmap.isNull()) {
        // An icon may hand back a smaller picture than was asked for, so it is brought to the
        // exact side here. The side counts device pixels, which is why the ratio is set only after
        // scaling.
        pixmap = pixmap.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(devicePixelRatio);
    }
    return pixmap;
}

} // namespace

// A short version that does not parse is shown as it came rather than dropped. The build number
// follows in parentheses, so build 57 ends the line with (57).
QString aboutVersionLine(const QString& shortVersion, const QString& buildNumber)
{
    const std::optional<SemanticVersion> version = SemanticVersion::parse(shortVersion);
    const QString versionText = version ? version->text() : shortVersion;
    return Localized::General::versionFormat(versionText) + QStringLiteral(" (") + buildNumber + u')';
}

// Breaks the text into at most two lines joined by a newline, and elides the second when text is
// left over; empty text gives an empty string. The font and width must be those of the label that
// shows the result, or the lines would be cut in the wrong place.
QString twoLineCopyright(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // A word is split only when it is too wide for a line of its own.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Counts source characters placed so far, untrimmed. For 60 characters and lines of 25 and 20
    // it ends at 45, and the remaining 15 lead to the elision below.
    int consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes, so it must be set before the start
        // and length are read.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The last line is given all the remaining text and then cut to the width, so the ellipsis
    // falls where the room really ends.
    if (consumed < text.size() && !lines.isEmpty()) {
        const QFontMetrics metrics(font);
        lines.last() = metrics.elidedText(lines.last() + u' ' + text.mid(consumed).trimmed(), Qt::ElideRight, width);
    }
    return lines.join(u'\n');
}

AboutViewModel::AboutViewModel(std::function<void(const QUrl&)> openURL)
    : m_openURL(std::move(openURL))
{
}

SocialButton::SocialButton(const QString& mark, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent)
    , m_mark(mark)
{
    setToolTip(toolTip);
    // The button shows a mark and no text, so the tooltip also serves as its name for assistive
    // tools.
    setAccessibleName(toolTip);
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
}

void SocialButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the disc would get an outline from the painter's default pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush((isDown() ? TolvanUI::Palette::secondaryContent() : TolvanUI::Palette::quaternaryContent()).resolved(this));
    painter.drawEllipse(rect());
    // A template: its shape, in the window's text colour.
    const QRectF glyph((width() - kGlyphSide) / 2.0, (height() - kGlyphSide) / 2.0, kGlyphSide, kGlyphSide);
    Platform::paintSymbol(painter, m_mark, glyph, palette().color(QPalette::WindowText));
}

AboutView::AboutView(AboutViewModel viewModel, QWidget* parent)
    : AboutView(std::move(viewModel), aboutVersionLine(fromView(Platform::kShortVersion), AppConfiguration::bundleVersion()),
        AppConfiguration::copyright(), parent)
{
}

AboutView::AboutView(AboutViewModel viewModel, const QString& versionLine, std::optional<QString> copyright, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_version(new QLabel(versionLine, this))
    , m_copyright(new QLabel(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFixedSize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);

    auto* icon = new QLabel(this);
    icon->setFixedSize(kIconSide, kIconSide);
    // The icon is rendered once, for the pixel ratio the view has at construction.
    icon->setPixmap(applicationIcon(devicePixelRatioF()));
    auto* name = new QLabel(QStringLiteral("Tolvan"), this);
    QFont nameFont = TolvanUI::Fonts::title1();
    nameFont.setBold(true);
    name->setFont(nameFont);
    m_version->setFont(TolvanUI::Fonts::body());
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addSpacing(2);
    header->addWidget(name, 0, Qt::AlignHCenter);
    header->addWidget(m_version, 0, Qt::AlignHCenter);
    layout->addLayout(header);

    // Connects a button to its address and records it in m_links in order of creation: the four
    // networks, the privacy policy, the terms of use. The address is captured by value because the
    // array it comes from ends with this constructor. Returning the button lets the call sit
    // inside addWidget.
    const auto link = [this](QAbstractButton* button, QUrl url) {
        connect(button, &QAbstractButton::clicked, this, [this, url] { m_viewModel.open(url); });
        m_links.push_back(button);
        return button;
    };
    auto* social = new QHBoxLayout;
    social->setSpacing(8);
    // A stretch at either end keeps the row centred; the text links below do the same.
    social->addStretch();
    const struct {
        const char* mark;
        QString toolTip;
        QUrl url;
    } networks[] = {
        { "logo.twitter", Localized::General::tolvanOnTwitter(), TolvanPlatform::URL::twitterProfile() },
        { "logo.facebook", Localized::General::tolvanOnFacebook(), TolvanPlatform::URL::facebookProfile() },
        { "logo.linkedin", Localized::General::tolvanOnLinkedin(), TolvanPlatform::URL::linkedInProfile() },
        { "logo.dribbble", Localized::General::tolvanOnDribbble(), TolvanPlatform::URL::dribbbleProfile() },
    };
    for (const auto& network : networks)
        social->addWidget(link(new SocialButton(QLatin1String(network.mark), network.toolTip, this), network.url));
    social->addStretch();
    layout->addLayout(social);

    auto* links = new QHBoxLayout;
    links->setSpacing(8);
    links->addStretch();
    links->addWidget(
        link(new LinkButton(Localized::General::privacyPolicy(), this), TolvanPlatform::URL::privacyPolicy()));
    auto* dot = new QLabel(QStringLiteral("\u00B7"), this);
    links->addWidget(dot);
    links->addWidget(link(new LinkButton(Localized::General::termsOfUse(), this), TolvanPlatform::URL::termsOfUse()));
    links->addStretch();
    layout->addLayout(links);

    m_copyright->setFont(TolvanUI::Fonts::body());
    m_copyright->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_copyright->setFixedWidth(kCopyrightWidth);
    m_copyright->setText(twoLineCopyright(copyright.value_or(QString()), m_copyright->font(), kCopyrightWidth));
    for (QLabel* secondary : { dot, m_copyright }) {
        QPalette palette = secondary->palette();
        palette.setColor(QPalette::WindowText, TolvanUI::Palette::secondaryLabel().resolved(secondary));
        secondary->setPalette(palette);
    }
    layout->addWidget(m_copyright, 0, Qt::AlignHCenter);
    layout->addStretch();
}

AboutWindowController::AboutWindowController(std::function<void(const QUrl&)> openURL)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* window = TolvanUI::makeWindow(
        TolvanUI::StyleMaskBit::Titled | TolvanUI::StyleMaskBit::Closable | TolvanUI::StyleMaskBit::FullSizeContentView,
        std::nullopt, TolvanUI::WindowAnimationBehavior::AlertPanel);
    window->setWindowTitle(Localized::General::aboutTolvan());
    // AboutView fixes itself at the same kSize, so window and content agree.
    window->setFixedSize(AboutView::kSize);
    setWindow(window);
    m_view = new AboutView(AboutViewModel(std::move(openURL)));
    window->setContentView(m_view);
}

} // namespace Tolvan
