#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ManagedObjectObserver.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <QTextEdit>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
#include <QMessageBox>

namespace TolvanCore {
class ItemRepository;
}

namespace Tolvan {

// A plain-text editor that draws ruled lines behind its text (a text edit
// taking plain text only: the plain-text editor ignores line heights, which
// keep the text on the rules).
class LinesTextView final : public QTextEdit {
    Q_OBJECT

public:
    static constexpr qreal kLineSpacing = 18.75;
    static constexpr qreal kFirstLineOffset = 11.0;
    static constexpr qreal kInset = 14.0;

    explicit LinesTextView(QWidget* parent = nullptr);

    // Where the lines of a view `height` high go: i × 18.75 + 11 for i from 1
    // to ⌊height / 18.75⌋; the last may lie outside and is clipped.
    static std::vector<qreal> ruledLineOffsets(qreal height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The editor of one text item: its title and its text. Closing it (its close
// button, Ctrl+W, `close`, quitting) saves: a changed title (an empty one
// removes the title) and, only when it changed, the text as plain text. A
// rich-text item is first offered for conversion ("Convert to Plain Text?",
// window-modal, on the next turn): Cancel closes without writing, Continue
// edits its plain text, which is then stored even unchanged. The item's
// deletion from the store closes the editor without saving. While an edit
// runs, the debug log gives the text's length at each change (never the
// text), so that a test outside the process knows its typing has arrived.
//
// Main thread only. Owns its window. `onClosed` runs once, after the window
// is hidden; the owner may drop the controller on a later turn.
class EditSnippetWindowController final : public QObject {
    Q_OBJECT

public:
    EditSnippetWindowController(TolvanCore::TextSnippet& snippet, std::function<void()> onClosed);
    ~EditSnippetWindowController() override;

    TolvanCore::TextSnippet& snippet() const { return m_snippet; }
    QWidget& window() const { return *m_window; }
    QLineEdit& titleTextField() const { return *m_titleTextField; }
    LinesTextView& textView() const { return *m_textView; }
    bool isEditing() const { return m_isEditing; }
    QMessageBox* conversionAlert() const { return m_conversionAlert; }

    void showWindow();
    void bringToFront();
    // Saves, then ends the editor.
    void close();
    // Ends the editor without saving.
    void discard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateContent();
    void startEditing();
    void beginEditing(bool converted);
    void saveChanges();
    void end();
    static QString plainText(const TolvanCore::TextSnippet& snippet);

    TolvanCore::TextSnippet& m_snippet;
    std::function<void()> m_onClosed;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_titleTextField { nullptr };
    LinesTextView* m_textView { nullptr };
    QPointer<QMessageBox> m_conversionAlert;
    bool m_isEditing { false };
    bool m_isConverted { false };
    bool m_isOpen { false };
    QString m_originalText;
    std::unique_ptr<TolvanCore::ManagedObjectObserver<TolvanCore::TextSnippet>> m_observer;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
    TolvanLogging::InjectedLogger m_logger { "EditSnippetWindowController" };
};

} // namespace Tolvan
