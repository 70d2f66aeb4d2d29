#include <TolvanApp/Panel/ItemListPlaceholder.h>

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/Snippet.h>
#include <TolvanUI/Palette.h>

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace Tolvan {

namespace {

constexpr int kCardSide = 220;
constexpr int kCardSpacing = 16;
constexpr int kInset = 16;

} // namespace

ItemListPlaceholder::ItemListPlaceholder(std::shared_ptr<ItemCollectionViewModel> viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
{
    setFocusPolicy(Qt::StrongFocus);
    bindViewModel();
}

void ItemListPlaceholder::bindViewModel()
{
    ++m_bindCount;
    m_changes = {};
    if (m_viewModel) {
        QPointer<ItemListPlaceholder> weak(this);
        m_changes = m_viewModel->items()->changesetPublisher().sink([weak](const TolvanCore::CollectionChange&) {
            if (auto* self = weak.data())
                self->update();
        });
    }
    update();
}

void ItemListPlaceholder::paintEvent(QPaintEvent*)
{
    if (!m_viewModel)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto items = m_viewModel->items();
    const int side = std::min(kCardSide, std::max(0, height() - 2 * kInset));
    int x = kInset;
    for (std::int64_t index = 0; index < items->numberOfElements() && x < width(); ++index) {
        const QRectF card(x, (height() - side) / 2.0, side, side);
        QPainterPath shape;
        shape.addRoundedRect(card, 10, 10);
        painter.fillPath(shape, TolvanUI::Palette::cardBackground().resolved(this));
        painter.setPen(palette().color(QPalette::WindowText));
        const QString title = items->elementAtIndex(index)->displayTitle();
        painter.drawText(card.adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
        x += side + kCardSpacing;
    }
}

} // namespace Tolvan
