#include <TolvanApp/Shell/EditSnippetWindowController.h>

#include <TolvanApp/Shell/ApplicationQuit.h>
#include <TolvanApp/Shell/ShellText.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardItem.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace Tolvan {

LinesTextView::LinesTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
}

std::vector<qreal> LinesTextView::ruledLineOffsets(qreal height)
{
    std::vector<qreal> offsets;
    if (height <= 0)
        return offsets;
    const auto count = static_cast<int>(height / kLineSpacing);
    for (int line = 1; line <= count; ++line)
        offsets.push_back(line * kLineSpacing + kFirstLineOffset);
    return offsets;
}

void LinesTextView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        QColor stroke(Qt::lightGray);
        stroke.setAlphaF(0.25F);
        painter.setPen(QPen(stroke, 1.0));
        const qreal width = viewport()->width();
        for (const qreal y : ruledLineOffsets(viewport()->height()))
            painter.drawLine(QPointF(kInset, y), QPointF(width - kInset, y));
    }
    QTextEdit::paintEvent(event);
}

EditSnippetWindowController::EditSnippetWindowController(TolvanCore::TextSnippet& snippet, std::function<void()> onClosed)
    : m_snippet(snippet)
    , m_onClosed(std::move(onClosed))
    , m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_window->setObjectName(QStringLiteral("EditSnippet"));
    m_window->resize(480, 400);
    m_window->setBackgroundRole(QPalette::Base);
    m_window->setAutoFillBackground(true);
    m_window->installEventFilter(this);

    m_titleTextField = new QLineEdit(m_window.get());
    m_titleTextField->setFrame(false);
    QFont titleFont = m_titleTextField->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 3);
    titleFont.setBold(true);
    m_titleTextField->setFont(titleFont);
    m_titleTextField->setTextMargins(10, 8, 10, 0);

    m_textView = new LinesTextView(m_window.get());
    m_textView->setFrameShape(QFrame::NoFrame);
    QFont textFont = m_textView->font();
    textFont.setPointSizeF(textFont.pointSizeF() + 1);
    m_textView->setFont(textFont);
    m_textView->document()->setDocumentMargin(12);

    connect(m_textView, &QTextEdit::textChanged, this, [this] {
        // The document counts the paragraph separator that ends its text.
        if (m_isEditing)
            m_logger->debug(
                "The edited text has " + std::to_string(m_textView->document()->characterCount() - 1) + " characters");
    });

    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleTextField);
    layout->addWidget(m_textView, 1);

    // The main menu's keys in the editor: Ctrl+W closes (and saves), Ctrl+Q quits.
    auto* closeKey = new QShortcut(QKeySequence::Close, m_window.get());
    connect(closeKey, &QShortcut::activated, this, &EditSnippetWindowController::close);
    auto* quitKey = new QShortcut(QKeySequence::Quit, m_window.get());
    connect(quitKey, &QShortcut::activated, qApp, [] { quitApplication(); }, Qt::QueuedConnection);

    m_observer = std::make_unique<TolvanCore::ManagedObjectObserver<TolvanCore::TextSnippet>>(snippet,
        [guard = QPointer<EditSnippetWindowController>(this)](TolvanCore::TextSnippet&, TolvanCore::ManagedObjectChange change) {
            if (guard && change == TolvanCore::ManagedObjectChange::Delete)
                guard->discard();
        });
}

EditSnippetWindowController::~EditSnippetWindowController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QString EditSnippetWindowController::plainText(const TolvanCore::TextSnippet& snippet)
{
    const auto items = snippet.pasteboardItems();
    if (items.empty())
        return {};
    return items.front().plainTextOrRichText().value_or(QString());
}

void EditSnippetWindowController::showWindow()
{
    m_isOpen = true;
    updateContent();
    Platform::centerOnScreen(*m_window);
    Platform::showAndActivate(*m_window);
    startEditing();
}

void EditSnippetWindowController::bringToFront()
{
    Platform::showAndActivate(*m_window);
}

void EditSnippetWindowController::updateContent()
{
    m_titleTextField->setText(m_snippet.displayTitle());
    m_titleTextField->setPlaceholderText(m_snippet.defaultTitle());
    if (const auto accent = m_snippet.accentColor()) {
        QPalette palette = m_titleTextField->palette();
        palette.setColor(QPalette::Text, *accent);
        m_titleTextField->setPalette(palette);
    }
    m_window->setWindowTitle(m_snippet.displayTitle());
}

void EditSnippetWindowController::startEditing()
{
    if (m_snippet.isPlainText()) {
        beginEditing(false);
        return;
    }
    m_textView->setReadOnly(true);
    // On the next turn, as a box on this window.
    QTimer::singleShot(0, this, [this] {
        if (!m_isOpen)
            return;
        auto* alert = new QMessageBox(QMessageBox::Question, QStringLiteral("Tolvan"),
            shellText("alert.convert-to-plain-text-to-edit.title", "Convert to Plain Text?"), QMessageBox::NoButton,
            m_window.get());
        alert->setInformativeText(shellText("alert.convert-to-plain-text-to-edit.text",
            "To edit this item, it must be converted to Plain text. All existing formatting will be lost. Do you "
            "wish to continue?"));
        QPushButton* continueButton
            = alert->addButton(shellText("general.action.continue", "Continue"), QMessageBox::AcceptRole);
        alert->addButton(shellText("general.action.cancel", "Cancel"), QMessageBox::RejectRole);
        alert->setDefaultButton(continueButton);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, this, [this, alert, continueButton] {
            if (alert->clickedButton() == continueButton)
                beginEditing(true);
            else
                close();
        });
        m_conversionAlert = alert;
        alert->open();
    });
}

void EditSnippetWindowController::beginEditing(bool converted)
{
    m_originalText = plainText(m_snippet);
    m_textView->setPlainText(m_originalText);
    QTextCursor cursor(m_textView->document());
    cursor.select(QTextCursor::Document);
    // Each line one rule apart, so the text sits on the ruled lines.
    QTextBlockFormat spacing;
    spacing.setLineHeight(LinesTextView::kLineSpacing, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(spacing);
    m_textView->document()->setModified(false);
    m_textView->setReadOnly(false);
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->setFocus();
    m_isConverted = converted;
    m_isEditing = true;
}

void EditSnippetWindowController::saveChanges()
{
    auto& repository = **m_itemRepository;
    const QString title = m_titleTextField->text();
    if (title != m_snippet.displayTitle()) {
        repository.updateItem(m_snippet, [&title](TolvanCore::ItemRepository::ItemUpdate& update) {
            update.title = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
        });
    }
    if (!m_isEditing)
        return;
    const QString text = m_textView->toPlainText();
    // Opening an editor and closing it writes nothing; a conversion the user
    // accepted is a change even when the words stay.
    if (text == m_originalText && !m_isConverted)
        return;
    repository.editTextItem(m_snippet, [&text](const TolvanCore::ItemRepository::EditTextItemUpdate& update) {
        update.setPlainTextContentHandler(text);
    });
}

void EditSnippetWindowController::close()
{
    if (!m_isOpen)
        return;
    saveChanges();
    end();
}

void EditSnippetWindowController::discard()
{
    if (!m_isOpen)
        return;
    end();
}

void EditSnippetWindowController::end()
{
    m_isOpen = false;
    m_observer.reset();
    if (m_conversionAlert) {
        m_conversionAlert->disconnect(this);
        m_conversionAlert->close();
    }
    m_window->hide();
    if (auto onClosed = std::exchange(m_onClosed, {}))
        onClosed();
}

bool EditSnippetWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close && m_isOpen) {
        // The window's close button: the editor's own close, which saves.
        event->ignore();
        close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Tolvan
