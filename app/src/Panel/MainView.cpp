/*
 * Lays a toolbar above an item list and turns keys and clicks into list, search or close actions.
 * The list follows the view model's currentCollectionViewModel, while typed text goes the other
 * way, into searchQuery, from which the view model works out the next list. Focus rests on the
 * list, so keys it leaves unhandled climb to keyPressEvent here. Deferred callbacks hold a
 * QPointer and do nothing once the view is gone.
 */
#include <TolvanApp/Panel/MainView.h>

#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Panel/MainViewModel.h>
#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/Toolbar.h>

#include <TolvanShortcut/Shortcut.h>

#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <string>

namespace Tolvan {

namespace {

// The length of the query a search context stands for: its terms publisher
// gives its one term at once.
qsizetype searchTermLength(const TolvanCore::ItemCollectionContext& context)
{
    // Stays 0 when the context has no terms publisher, or when nothing is delivered before the
    // subscription ends with the if block. QString::size counts UTF-16 units, so an emoji outside
    // the basic plane counts as 2.
    qsizetype length = 0;
    if (const Platform::Publisher<QString>* terms = context.searchTerms()) {
        const Platform::AnyCancellable read = terms->sink([&length](const QString& term) { length = term.size(); });
    }
    return length;
}

} // namespace

MainView::MainView(MainViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_toolbar(new Toolbar(viewModel.toolbarViewModel(), this))
    , m_collectionView(new ItemCollectionView(viewModel.currentCollectionViewModel.value(), this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_collectionView);
    // The list's quick-zorir keys work from the search field too, as key
    // equivalents of the whole panel.
    m_toolbar->searchBar().searchField().textField().installEventFilter(this);
    QPointer<MainView> weak(this);
    // The constructor already gave the list view the current model, so dropFirst skips that value.
    // A null model later on leaves the list as it was.
    m_modelSubscription = m_viewModel.currentCollectionViewModel.publisher().dropFirst().sink(
        [weak](const MainViewModel::ItemListModel& model) {
            auto* self = weak.data();
            if (!self || !model)
                return;
            self->m_collectionView->setViewModel(model);
            self->m_collectionView->bindViewModel();
            self->logShownListSoon("The list shows");
        });
}

MainView::~MainView() = default;

void MainView::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

void MainView::resizeEvent(QResizeEvent*)
{
    m_toolbar->setGeometry(0, 0, width(), Toolbar::kHeight);
    m_collectionView->setGeometry(0, Toolbar::kHeight, width(), std::max(0, height() - Toolbar::kHeight));
}

void MainView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Window);
    if (m_translucent)
        fill.setAlpha(kMaterialAlpha);
    // Source mode overwrites the pixels, alpha included, so the translucent fill does not blend
    // with what was there before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), fill);
    // A hairline between the panel and what lies above it.
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.12f);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(QRect(0, 0, width(), 1), edge);
}

void MainView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    m_collectionView->setFocus(Qt::MouseFocusReason);
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Returning true consumes a press the list took as a quick-zorir key, so the text field
        // does not see it; other presses go on to the field.
        if (const auto shortcut = TolvanShortcut::Shortcut::fromKeyEvent(key);
            shortcut && m_collectionView->quickZorir(shortcut->keyCode, shortcut->internalModifiers)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are dropped so that a capital letter or a keypad digit counts as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        cancelOperation();
        return;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // Windows reports AltGr as Ctrl+Alt, and characters such as @ on a German keyboard need it.
    // Text with Ctrl or Alt alone falls through to QWidget.
    if (printable && (modifiers == Qt::NoModifier || modifiers == (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainView::insertText(const QString& text)
{
    // A space is printable, so keyPressEvent sends it here and then stops: the key is swallowed
    // and the query stays unchanged.
    if (text == QStringLiteral(" "))
        return;
    m_viewModel.toolbarViewModel().searchViewModel().searchQuery = text;
}

void MainView::didOpen() { logShownListSoon("The panel opened on"); }

void MainView::logShownListSoon(std::string event)
{
    // The list reloads on the main queue's next turn; this comes after it,
    // so the line tells what the list shows. A model bound meanwhile reloads
    // later still: the line waits for that one.
    QPointer<MainView> weak(this);
    // The model is captured as it is now and compared when the block runs. If it differs, the call
    // queues itself again with the newer model, until no other has been bound in between.
    Platform::DispatchQueue::main().async([weak, event = std::move(event), model = m_collectionView->viewModel()] {
        auto* self = weak.data();
        if (!self)
            return;
        if (self->m_collectionView->viewModel() != model) {
            self->logShownListSoon(event);
            return;
        }
        const TolvanCore::ItemCollectionContext& context = model->context();
        std::string list;
        switch (context.kind()) {
        case TolvanCore::ItemCollectionContext::Kind::search:
            list = "a search of " + std::to_string(searchTermLength(context)) + " characters";
            break;
        case TolvanCore::ItemCollectionContext::Kind::history:
            list = "the history";
            break;
        case TolvanCore::ItemCollectionContext::Kind::pinboard:
            list = "a pinboard";
            break;
        }
        self->m_logger->debug(event + " " + list + ", items: " + std::to_string(self->m_collectionView->cellCount()));
    });
}

void MainView::cancelOperation()
{
    // Escape goes by the list shown, not by the query text. Over a search it clears the query,
    // which leads back to the selected tab's list; over any other list it asks for the panel to
    // close.
    const auto current = m_viewModel.currentCollectionViewModel.value();
    if (current && current->context().kind() == TolvanCore::ItemCollectionContext::Kind::search) {
        m_viewModel.toolbarViewModel().searchViewModel().searchQuery = QString();
        return;
    }
    if (onPerformClose)
        onPerformClose();
}

} // namespace Tolvan
