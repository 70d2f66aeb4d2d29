#include <TolvanApp/ItemList/TextItemPreview.h>

#include <TolvanApp/DIRegistrations.h>

#include <TolvanUI/Palette.h>

#include <TolvanDI/DI.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/TextDocument.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace Tolvan {

namespace {

// A text browser that fetches nothing: every resource the document names
// (images, style sheets, links followed) comes back empty.
class IsolatedTextBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

TextItemPreview::TextItemPreview(QWidget* parent)
    : ItemPreview(parent)
    , m_browser(new IsolatedTextBrowser(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setObjectName(QStringLiteral("textPreview"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->setReadOnly(true);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFocusPolicy(Qt::NoFocus);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    m_browser->document()->setDocumentMargin(kInset);
    m_browser->viewport()->setCursor(Qt::IBeamCursor);
    QObject::connect(m_browser, &QTextBrowser::anchorClicked, m_browser, [](const QUrl& url) {
        // The allow-list decides; a refusal is logged there.
        (void)TolvanDI::DI::resolve(Tolvan::workspaceOpener)->openURL(url);
    });
}

void TextItemPreview::showPlainText(const QString& text)
{
    QTextDocument& document = *m_browser->document();
    document.clear();
    document.setDefaultFont(QFont());
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(std::round(kPlainTextLineHeight * 100), QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setForeground(TolvanUI::Palette::primaryContent().resolved());
    cursor.setCharFormat(format);
    cursor.insertText(text);
    // Every paragraph, not only the first, keeps the line height.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    setPopoverBackgroundColor(m_browser->palette().color(QPalette::Base));
    m_browser->moveCursor(QTextCursor::Start);
}

void TextItemPreview::showRichText(const Platform::AttributedString& text, const QColor& background)
{
    Platform::Result<std::unique_ptr<QTextDocument>> document = Platform::makeTextDocument(text, QFont());
    if (!document) {
        // Only without a GUI application, where no preview shows anyway.
        showPlainText(text.string());
        return;
    }
    QTextDocument* shown = document->release();
    shown->setParent(m_browser);
    shown->setDocumentMargin(kInset);
    QTextDocument* previous = m_browser->document();
    m_browser->setDocument(shown);
    if (previous->parent() == m_browser)
        previous->deleteLater();
    QPalette colours = m_browser->palette();
    colours.setColor(QPalette::Base, background);
    m_browser->setPalette(colours);
    setPopoverBackgroundColor(background);
    m_browser->moveCursor(QTextCursor::Start);
}

QSizeF TextItemPreview::naturalSize() const
{
    // Measured on a copy: the browser's own layout wraps at its width.
    const std::unique_ptr<QTextDocument> copy(m_browser->document()->clone());
    copy->setTextWidth(-1);
    const double width = copy->idealWidth();
    copy->setTextWidth(width);
    return QSizeF(width, copy->size().height());
}

} // namespace Tolvan
