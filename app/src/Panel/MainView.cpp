#include <TolvanApp/Panel/MainView.h>

#include <TolvanApp/Panel/ItemListPlaceholder.h>
#include <TolvanApp/Panel/MainViewModel.h>
#include <TolvanApp/Panel/Toolbar.h>

#include <Platform/MainThreadCheck.h>

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace Tolvan {

MainView::MainView(MainViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_toolbar(new Toolbar(viewModel.toolbarViewModel(), this))
    , m_collectionView(new ItemListPlaceholder(viewModel.currentCollectionViewModel.value(), this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_collectionView);
    QPointer<MainView> weak(this);
    m_modelSubscription = m_viewModel.currentCollectionViewModel.publisher().dropFirst().sink(
        [weak](const MainViewModel::ItemListModel& model) {
            auto* self = weak.data();
            if (!self || !model)
                return;
            self->m_collectionView->setViewModel(model);
            self->m_collectionView->bindViewModel();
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

void MainView::keyPressEvent(QKeyEvent* event)
{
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
    if (printable && (modifiers == Qt::NoModifier || modifiers == (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainView::insertText(const QString& text)
{
    if (text == QStringLiteral(" "))
        return;
    m_viewModel.toolbarViewModel().searchViewModel().searchQuery = text;
}

void MainView::cancelOperation()
{
    const auto current = m_viewModel.currentCollectionViewModel.value();
    if (current && current->context().kind() == TolvanCore::ItemCollectionContext::Kind::search) {
        m_viewModel.toolbarViewModel().searchViewModel().searchQuery = QString();
        return;
    }
    if (onPerformClose)
        onPerformClose();
}

} // namespace Tolvan
