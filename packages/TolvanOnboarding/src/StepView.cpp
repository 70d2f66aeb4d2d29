#include <TolvanOnboarding/StepView.h>

#include "BottomSheetContentViews.h"
#include "StepPresentationContextImpl.h"

#include <TolvanOnboarding/BottomSheetView.h>
#include <TolvanOnboarding/MainPresentationContext.h>

#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/TolvanButton.h>

#include <Platform/MainThreadCheck.h>

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace TolvanOnboarding {

namespace {

constexpr int kSpacing = 24;
constexpr double kPictureAspect = 1.5;
constexpr int kCloseHorizontalPadding = 16;
constexpr int kCloseVerticalPadding = 13;
constexpr int kTitleBottom = 8;
constexpr int kPrimaryBottomAlone = 16;
constexpr int kPrimaryBottomWithSecondary = 8;

// The picture, filling its frame with its aspect ratio kept (cropped), on
// the grouped background.
class StepPicture final : public QWidget {
public:
    explicit StepPicture(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), TolvanUI::Palette::groupedBackground().resolved(this));
        if (m_image.isNull() || width() == 0 || height() == 0)
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        painter.setClipRect(rect());
        painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                              scaled.height()),
            m_image);
    }

private:
    QImage m_image;
};

QLabel* centredLabel(const QFont& font)
{
    return new BottomSheetParts::WrappingLabel(QString(), font, Qt::AlignHCenter);
}

QWidget* padded(QWidget* content, int bottom)
{
    auto* wrapper = new QWidget;
    wrapper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, bottom);
    layout->addWidget(content);
    return wrapper;
}

void replaceIn(QVBoxLayout* layout, QWidget*& row, QWidget* replacement)
{
    const int index = layout->indexOf(row);
    layout->insertWidget(index, replacement);
    layout->removeWidget(row);
    row->hide();
    row->deleteLater();
    row = replacement;
}

} // namespace

StepView::StepView(std::shared_ptr<MainPresentationContext> presentationContext,
    std::shared_ptr<StepViewModel> viewModel, Platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_presentationContext(std::move(presentationContext))
    , m_viewModel(std::move(viewModel))
    , m_scheduler(scheduler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    auto* picture = new StepPicture(this);
    m_picture = picture;
    column->addWidget(m_picture);
    if (m_viewModel->showCloseButton) {
        // The button is this view's grandchild, so it never outlives it.
        m_closeButton = new TolvanUI::RoundedCloseButton([this] { closeButtonPressed(); }, m_picture);
        m_closeButton->setAccessibleName(tr("Close"));
    }

    m_content = new QVBoxLayout;
    m_content->setSpacing(0);
    column->addLayout(m_content, 1);
    m_title = centredLabel(TolvanUI::Fonts::boldTitle());
    m_content->addWidget(TolvanUI::withContentType(padded(m_title, kTitleBottom), TolvanUI::ContentType::Main));
    m_subtitle = centredLabel(TolvanUI::Fonts::body());
    m_subtitleRow = TolvanUI::withContentType(m_subtitle, TolvanUI::ContentType::Main);
    m_content->addWidget(m_subtitleRow);
    m_content->addStretch(1);
    m_primaryRow = new QWidget;
    m_content->addWidget(m_primaryRow);
    m_secondaryRow = new QWidget;
    m_content->addWidget(m_secondaryRow);

    m_bottomSheet = new TolvanUI::BottomSheet(
        *this,
        [this]() -> QWidget* {
            if (!m_bottomSheetViewModel)
                return nullptr;
            return new BottomSheetView(m_presentationContext, m_bottomSheetViewModel, m_scheduler);
        },
        [this] { bottomSheetDismissed(); });

    m_subscriptions.push_back(m_viewModel->image.publisher().sink([picture](const QImage& image) { picture->setImage(image); }));
    m_subscriptions.push_back(m_viewModel->title.publisher().sink([this](const QString& text) { m_title->setText(text); }));
    m_subscriptions.push_back(m_viewModel->subtitle.publisher().sink([this](const std::optional<QString>& text) {
        m_subtitle->setText(text.value_or(QString()));
        m_subtitleRow->setVisible(text.has_value());
    }));
    m_subscriptions.push_back(m_viewModel->primaryButtonTitle.publisher().sink([this](const QString&) { buildButtons(); }));
    m_subscriptions.push_back(
        m_viewModel->secondaryButtonTitle.publisher().sink([this](const std::optional<QString>&) { buildButtons(); }));
    m_subscriptions.push_back(m_presentationContext->isPresentedInFormSheet().publisher().sink([this](const bool& formSheet) {
        m_formSheet = formSheet;
        layOutPicture();
    }));
}

StepView::~StepView()
{
    // The sheet's end must not report to a model the flow may have dropped.
    m_subscriptions.clear();
    delete m_bottomSheet;
}

void StepView::buildButtons()
{
    const std::optional<QString> secondaryTitle = m_viewModel->secondaryButtonTitle.value();
    m_primary = new TolvanUI::TolvanButton(m_viewModel->primaryButtonTitle.value(), TolvanUI::TolvanButtonStyle::Filled,
        TolvanUI::TolvanButtonSize::Large, TolvanUI::ButtonWidth::Stretched);
    m_primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        const std::shared_ptr<StepViewModel> viewModel = m_viewModel;
        viewModel->primaryButtonTapped(*makeContext());
    });
    replaceIn(m_content, m_primaryRow,
        padded(TolvanUI::withContentType(m_primary, TolvanUI::ContentType::Button),
            secondaryTitle ? kPrimaryBottomWithSecondary : kPrimaryBottomAlone));

    m_secondary = nullptr;
    QWidget* secondaryRow = nullptr;
    if (secondaryTitle) {
        m_secondary = new TolvanUI::TolvanButton(*secondaryTitle, TolvanUI::TolvanButtonStyle::Plain,
            TolvanUI::TolvanButtonSize::Large, TolvanUI::ButtonWidth::Stretched);
        m_secondary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_secondary, &QAbstractButton::clicked, this, [this] {
            const std::shared_ptr<StepViewModel> viewModel = m_viewModel;
            viewModel->secondaryButtonTapped(*makeContext());
        });
        secondaryRow = TolvanUI::withContentType(m_secondary, TolvanUI::ContentType::BottomButton);
    } else {
        secondaryRow = new QWidget;
        secondaryRow->hide();
    }
    replaceIn(m_content, m_secondaryRow, secondaryRow);
}

void StepView::closeButtonPressed()
{
    const std::shared_ptr<StepViewModel> viewModel = m_viewModel;
    const std::shared_ptr<StepPresentationContext> context = makeContext();
    viewModel->closeButtonTapped(*context);
}

std::shared_ptr<StepPresentationContext> StepView::makeContext()
{
    return std::make_shared<StepPresentationContextImpl>(m_presentationContext,
        [self = QPointer<StepView>(this)](std::shared_ptr<BottomSheetViewModel> viewModel) {
            if (self)
                self->showBottomSheet(std::move(viewModel));
        });
}

void StepView::showBottomSheet(std::shared_ptr<BottomSheetViewModel> viewModel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!viewModel)
        return;
    m_bottomSheetViewModel = std::move(viewModel);
    report(true);
    // A sheet already up is rebuilt for the new model without counting as
    // going away.
    if (m_bottomSheet->isPresented()) {
        m_replacingSheet = true;
        m_bottomSheet->setPresented(false);
        m_replacingSheet = false;
    }
    m_bottomSheet->setPresented(true);
    // A window manager draws a bar on the sheet too; it reads as the window's.
    if (QWidget* sheet = m_bottomSheet->sheet())
        sheet->setWindowTitle(window()->windowTitle());
}

void StepView::bottomSheetDismissed()
{
    if (m_replacingSheet)
        return;
    m_bottomSheetViewModel.reset();
    report(false);
}

void StepView::report(bool hasBottomSheet)
{
    if (m_viewModel->onStateChanged)
        m_viewModel->onStateChanged(OnboardingState { m_viewModel->screenID, hasBottomSheet });
}

void StepView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    const std::shared_ptr<StepViewModel> viewModel = m_viewModel;
    viewModel->didAppear(makeContext());
}

void StepView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutPicture();
}

void StepView::layOutPicture()
{
    const int width = this->width();
    const int pictureHeight = m_formSheet ? int(std::lround(width / kPictureAspect)) : std::min(width, height() / 2);
    if (m_picture->height() != pictureHeight)
        m_picture->setFixedHeight(pictureHeight);
    if (m_closeButton) {
        const QSize size = m_closeButton->sizeHint();
        const QRect logical(width - kCloseHorizontalPadding - size.width(), kCloseVerticalPadding, size.width(),
            size.height());
        m_closeButton->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, pictureHeight), logical));
        m_closeButton->raise();
    }
}

} // namespace TolvanOnboarding
