/*
 * Builds a bottom sheet as one vertical layout of rows and keeps it in step with its view model.
 * The constructor lays down the rows, then subscribes to the model's publishers; a change re-reads
 * the model and either edits a row in place or swaps it through replaceRow at its fixed Row index.
 * Header and content are updated together, since the kind of content decides both. Clicks go
 * through tapped, which hands the model a short-lived context whose dismiss handler leads back to
 * dismiss. The close button lies outside the layout, so it is positioned by hand.
 */
#include <TolvanOnboarding/BottomSheetView.h>

#include "BottomSheetContentViews.h"
#include "BottomSheetPresentationContextImpl.h"

#include <TolvanOnboarding/MainPresentationContext.h>

#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/TolvanButton.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace TolvanOnboarding {

using namespace BottomSheetParts;

namespace {

constexpr int kCloseButtonPadding = 16;
constexpr int kNoContentTop = 24;
constexpr int kNoContentBottom = 48;
constexpr int kTitleBottom = 8;
constexpr int kButtonGap = 8;

// Slots in m_rows, in the order buildRows adds them. The stretch takes slot 4 although it is no
// widget, so the primary button's row is at 5 and the secondary's at 6. Adding a row means
// changing both places.
enum Row { headerIndex, titleIndex, subtitleIndex, contentIndex, spacerIndex, primaryIndex, secondaryIndex };

// `content` with extra space around it; the wrapper owns it.
QWidget* padded(QWidget* content, int top, int bottom, Qt::Alignment alignment = {})
{
    auto* wrapper = new QWidget;
    wrapper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, top, 0, bottom);
    layout->setSpacing(0);
    // With no alignment the content fills the wrapper's width; with Qt::AlignHCenter it keeps its
    // own width in the middle.
    layout->addWidget(content, 0, alignment);
    return wrapper;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, Qt::Alignment alignment)
{
    return new WrappingLabel(text, font, alignment);
}

} // namespace

BottomSheetView::BottomSheetView(std::shared_ptr<MainPresentationContext> presentationContext,
    std::shared_ptr<BottomSheetViewModel> viewModel, Platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_presentationContext(std::move(presentationContext))
    , m_viewModel(std::move(viewModel))
    , m_scheduler(scheduler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The sheet centres its content at the content's own width: take all of it.
    setMinimumWidth(TolvanUI::BottomSheet::kWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Must come before the subscriptions: their first delivery already runs the update methods,
    // which use the title label, the rows and the close button.
    buildRows();
    // Each publisher delivers its current value first, which fills the rows.
    m_subscriptions.push_back(m_viewModel->title.publisher().sink([this](const QString&) { updateTitle(); }));
    // The subtitle's kind also decides how the title is aligned, so both are refreshed.
    m_subscriptions.push_back(m_viewModel->subtitle.publisher().sink([this](const BottomSheetSubtitle&) {
        updateTitle();
        updateSubtitle();
    }));
    m_subscriptions.push_back(
        m_viewModel->content.publisher().sink([this](const std::optional<BottomSheetContent>&) { updateContent(); }));
    // Either button title rebuilds both buttons, because the presence of a secondary one changes
    // the primary row's gap and content type.
    m_subscriptions.push_back(m_viewModel->primaryButtonTitle.publisher().sink([this](const QString&) { updateButtons(); }));
    m_subscriptions.push_back(m_viewModel->secondaryButtonTitle.publisher().sink(
        [this](const std::optional<QString>&) { updateButtons(); }));
}

BottomSheetView::BottomSheetView(std::shared_ptr<BottomSheetViewModel> viewModel, Platform::Scheduler& scheduler,
    QWidget* parent)
    : BottomSheetView(MainPresentationContext::empty(), std::move(viewModel), scheduler, parent)
{
}

BottomSheetView::~BottomSheetView() = default;

void BottomSheetView::buildRows()
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_header = new PaddingView(kNoContentTop);
    m_rows->addWidget(m_header);
    m_title = wrappingLabel(QString(), TolvanUI::Fonts::boldTitle(), Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_titleRow = TolvanUI::withContentType(padded(m_title, 0, kTitleBottom), TolvanUI::ContentType::Main);
    m_rows->addWidget(m_titleRow);
    m_subtitle = new QWidget;
    m_rows->addWidget(m_subtitle);
    m_content = new PaddingView(kNoContentBottom);
    m_rows->addWidget(m_content);
    // Takes up spare height, which keeps the buttons at the bottom of a sheet taller than its
    // content.
    m_rows->addStretch(1);
    m_primaryRow = new QWidget;
    m_rows->addWidget(m_primaryRow);
    m_secondaryRow = new QWidget;
    m_secondaryRow->hide();
    m_rows->addWidget(m_secondaryRow);
    // A child of the sheet but not of m_rows, so it floats above the header and takes no space
    // from the rows.
    m_closeButton = new TolvanUI::RoundedCloseButton([this] { dismiss(); }, this);
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->raise();
}

QWidget* BottomSheetView::replaceRow(QWidget* old, QWidget* replacement, int index)
{
    // Inserting first moves the old row down one slot, and removing it brings the later rows back.
    // For index 3, the new row takes 3, the old one goes to 4 and the stretch to 5; after the
    // removal the stretch is at 4 again.
    m_rows->insertWidget(index, replacement);
    if (old) {
        m_rows->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, since the swap may be running inside a click signal
        // from a button in this very row. Hiding it first keeps it from being drawn over the new
        // row meanwhile.
        old->deleteLater();
    }
    m_closeButton->raise();
    return replacement;
}

void BottomSheetView::updateTitle()
{
    m_title->setText(m_viewModel->title.value());
    const bool steps = m_viewModel->subtitle.value().kind == BottomSheetSubtitle::Kind::steps;
    // A steps subtitle moves the title to the leading edge; above a paragraph, which is itself
    // centred, the title is centred too.
    m_title->setAlignment((steps ? Qt::AlignLeading : Qt::AlignHCenter) | Qt::AlignTop);
}

void BottomSheetView::updateSubtitle()
{
    const BottomSheetSubtitle subtitle = m_viewModel->subtitle.value();
    QWidget* body = subtitle.kind == BottomSheetSubtitle::Kind::text
        ? static_cast<QWidget*>(wrappingLabel(subtitle.paragraph, TolvanUI::Fonts::body(), Qt::AlignHCenter | Qt::AlignTop))
        : new StepsContentView(subtitle.stepList);
    body->setObjectName(QStringLiteral("sheetSubtitle"));
    m_subtitle = replaceRow(m_subtitle, TolvanUI::withContentType(body, TolvanUI::ContentType::Main), subtitleIndex);
}

void BottomSheetView::updateContent()
{
    const std::optional<BottomSheetContent> content = m_viewModel->content.value();
    // A toggle keeps its card (and the user's choice) while it stays a toggle.
    if (content && std::holds_alternative<BottomSheetToggle>(*content)) {
        const auto& toggle = std::get<BottomSheetToggle>(*content);
        if (auto* card = m_content->findChild<ToggleContentView*>()) {
            // The model's isOn is not applied here: the switch keeps the state the user left it
            // in, and only the title, callback and icon follow the model.
            card->setTitle(toggle.title);
            card->setOnChange(toggle.onChange);
            // The icon factory runs again on each update, because the previous icon is deleted
            // along with its header row. With no factory, or a null result, an empty widget takes
            // its place and the 48 and 16 point margins remain.
            QWidget* icon = toggle.icon ? toggle.icon() : nullptr;
            m_header = replaceRow(m_header, padded(icon ? icon : new QWidget, 48, 16, Qt::AlignHCenter), headerIndex);
            return;
        }
    }
    // A gallery stays while its id stays.
    if (content && std::holds_alternative<BottomSheetGallery>(*content)) {
        const auto& pictures = std::get<BottomSheetGallery>(*content);
        // A matching id leaves the header alone too, as it is the same plain padding for any
        // gallery. Another id falls through to a rebuild, and the new view starts from page 0.
        if (auto* gallery = m_content->findChild<GalleryContentView*>(); gallery && gallery->id() == pictures.id) {
            gallery->setImages(pictures.images);
            return;
        }
    }

    QWidget* header = nullptr;
    QWidget* row = nullptr;
    // Even without content both rows are made, so the slots in Row stay valid.
    if (!content) {
        header = new PaddingView(kNoContentTop);
        row = new PaddingView(kNoContentBottom);
    } else if (const auto* toggle = std::get_if<BottomSheetToggle>(&*content)) {
        QWidget* icon = toggle->icon ? toggle->icon() : nullptr;
        header = padded(icon ? icon : new QWidget, 48, 16, Qt::AlignHCenter);
        row = TolvanUI::withContentType(new ToggleContentView(toggle->title, toggle->isOn, toggle->onChange),
            TolvanUI::ContentType::Button);
    } else if (const auto* gallery = std::get_if<BottomSheetGallery>(&*content)) {
        header = new PaddingView(kNoContentTop);
        // The gallery stores a reference to the scheduler, which must therefore outlive it.
        auto* view = new GalleryContentView(gallery->id, gallery->images, m_scheduler);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row = TolvanUI::withContentType(view, TolvanUI::ContentType::Main);
    } else {
        // Content that is neither a toggle nor a gallery shows the check mark in the header row,
        // leaving only empty space in the content row.
        header = padded(new SuccessContentView, 40, 8);
        row = new PaddingView(kNoContentBottom);
    }
    header->setObjectName(QStringLiteral("sheetHeader"));
    row->setObjectName(QStringLiteral("sheetContent"));
    m_header = replaceRow(m_header, header, headerIndex);
    m_content = replaceRow(m_content, row, contentIndex);
}

void BottomSheetView::updateButtons()
{
    const std::optional<QString> secondaryTitle = m_viewModel->secondaryButtonTitle.value();
    m_primary = new TolvanUI::TolvanButton(m_viewModel->primaryButtonTitle.value(), TolvanUI::TolvanButtonStyle::Filled,
        TolvanUI::TolvanButtonSize::Large, TolvanUI::ButtonWidth::Stretched);
    m_primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_primary, &QAbstractButton::clicked, this, [this] { tapped(Button::primary); });
    // Next to a secondary button, the primary gets an 8 point gap below and the ordinary button
    // type; alone, it is the bottom button itself.
    QWidget* primaryRow = secondaryTitle
        ? padded(TolvanUI::withContentType(m_primary, TolvanUI::ContentType::Button), 0, kButtonGap)
        : TolvanUI::withContentType(m_primary, TolvanUI::ContentType::BottomButton);
    m_primaryRow = replaceRow(m_primaryRow, primaryRow, primaryIndex);

    QWidget* secondaryRow = nullptr;
    // Cleared up front, as the old button goes away with its row and there may be no new one.
    m_secondary = nullptr;
    if (secondaryTitle) {
        m_secondary = new TolvanUI::TolvanButton(*secondaryTitle, TolvanUI::TolvanButtonStyle::Plain,
            TolvanUI::TolvanButtonSize::Large, TolvanUI::ButtonWidth::Stretched);
        m_secondary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_secondary, &QAbstractButton::clicked, this, [this] { tapped(Button::secondary); });
        secondaryRow = TolvanUI::withContentType(m_secondary, TolvanUI::ContentType::BottomButton);
    } else {
        // A hidden widget holds slot 6 but adds no height, so the next call has a row to replace.
        secondaryRow = new QWidget;
        secondaryRow->hide();
    }
    m_secondaryRow = replaceRow(m_secondaryRow, secondaryRow, secondaryIndex);
}

void BottomSheetView::tapped(Button button)
{
    // The model may release this view (closing the sheet deletes it later),
    // so the model and context are held for the length of the call.
    const std::shared_ptr<BottomSheetViewModel> viewModel = m_viewModel;
    // The QPointer becomes null if the view is destroyed while the model's action runs, and a
    // dismissal after that does nothing.
    BottomSheetPresentationContextImpl context(m_presentationContext, [view = QPointer<BottomSheetView>(this)] {
        if (view)
            view->dismiss();
    });
    if (button == Button::primary)
        viewModel->primaryButtonTapped(context);
    else
        viewModel->secondaryButtonTapped(context);
}

// The dismiss action is obtained from the view at each call and run at once.
void BottomSheetView::dismiss() { TolvanUI::bottomSheetDismiss(*this)(); }

void BottomSheetView::placeCloseButton()
{
    const QSize size = m_closeButton->sizeHint();
    // Worked out for left-to-right, then mirrored by visualRect for right-to-left. In a view 400
    // wide with a button 30 wide, x is 400 - 16 - 30 = 354, or 16 when mirrored.
    const QRect logical(width() - kCloseButtonPadding - size.width(), kCloseButtonPadding, size.width(),
        size.height());
    m_closeButton->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    m_closeButton->raise();
}

void BottomSheetView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCloseButton();
}

void BottomSheetView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A change of direction need not bring a resize, so the button has to be moved to the other
    // side here.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeCloseButton();
}

} // namespace TolvanOnboarding
