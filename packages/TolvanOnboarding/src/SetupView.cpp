#include <TolvanOnboarding/SetupView.h>

#include <TolvanOnboarding/HeaderView.h>

#include "ScreenButton.h"
#include "ScreenLabel.h"

#include <TolvanCore/HistoryCapacitySlider.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanShortcut/ShortcutRecorderButton.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/SwitchToggle.h>
#include <TolvanUI/SymbolView.h>

#include <Platform/MainThreadCheck.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

namespace TolvanOnboarding {

namespace {

namespace Texts = Localized::Onboarding::MacOs;

constexpr qreal kBoxCornerRadius = 10;
constexpr int kRowInset = 16;
constexpr int kRowVerticalPadding = 12;
constexpr int kAlertMessageWidth = 320;

// The settings box: faint fill and a faint 1-point outline, both on a
// rounded rectangle of radius 10 that also clips the rows.
class SettingsBox final : public QWidget {
public:
    explicit SettingsBox(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor faint = TolvanUI::Palette::faintContent().resolved(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxCornerRadius, kBoxCornerRadius);
        painter.fillPath(shape, faint);
        painter.setPen(QPen(faint, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(shape);
    }
};

// One row of the box: the title over the subtitle on the leading side, the
// control on the trailing side; then, when asked, a divider inset by 16.
QWidget* addRow(QVBoxLayout& box, const QString& title, const QString& subtitle, QWidget* control, bool appendDivider)
{
    constexpr int kTextToControl = 12;
    const int textWidth = SetupView::kBoxWidth - 2 * kRowInset - kTextToControl - control->sizeHint().width();
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kRowInset, kRowVerticalPadding, kRowInset, kRowVerticalPadding);
    line->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(
        new ScreenLabel(title, TolvanUI::Fonts::body(), TolvanUI::Palette::primaryContent(), Qt::AlignLeading, textWidth),
        0, Qt::AlignLeading);
    texts->addWidget(new ScreenLabel(subtitle, TolvanUI::Fonts::callout(), TolvanUI::Palette::secondaryContent(),
                         Qt::AlignLeading, textWidth),
        0, Qt::AlignLeading);
    line->addLayout(texts);
    line->addStretch(1);
    line->addSpacing(kTextToControl);
    line->addWidget(control, 0, Qt::AlignVCenter);
    box.addWidget(row);
    if (!appendDivider)
        return nullptr;
    auto* divider = new QWidget;
    auto* inset = new QHBoxLayout(divider);
    inset->setContentsMargins(kRowInset, 0, kRowInset, 0);
    inset->addWidget(new TolvanUI::Separator(1));
    box.addWidget(divider);
    return divider;
}

} // namespace

SetupView::Environment onboardingSetupEnvironment(const TolvanDI::DI&) { return {}; }

SetupView::SetupView(std::shared_ptr<SetupViewModel> viewModel, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_historyCapacityItem(environment.currentHistoryCapacity ? environment.currentHistoryCapacity()
                                                               : TolvanCore::HistoryCapacityItem::current())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto* content = new QVBoxLayout;
    content->setSpacing(0);
    outer->addLayout(content);
    outer->addStretch(1);

    m_header = new HeaderView(Texts::Setup::title(), Texts::Setup::subtitle(), this);
    content->addWidget(m_header, 0, Qt::AlignHCenter);
    content->addWidget(makeBox(environment), 0, Qt::AlignHCenter);
    content->addSpacing(28);
    m_continue = makeDefaultButton(Localized::General::Action::continue_(), kButtonMinimumWidth, this);
    connect(m_continue, &QPushButton::clicked, this, [this] { m_viewModel->continueTapped(); });
    content->addWidget(m_continue, 0, Qt::AlignHCenter);

    // Tab follows the rows, then Continue.
    QWidget::setTabOrder(m_openAtLogin, m_sync);
    QWidget::setTabOrder(m_sync, m_recorder);
    QWidget::setTabOrder(m_recorder, m_slider);
    QWidget::setTabOrder(m_slider, m_continue);

    // The subscriptions end with this view (their set is its last member).
    m_subscriptions.insert(m_viewModel->openAtLoginIsEnabled().publisher().sink([this](const bool& on) {
        m_openAtLogin->setChecked(on);
    }));
    m_subscriptions.insert(m_viewModel->syncIsEnabled().publisher().sink([this](const bool& on) {
        m_sync->setChecked(on);
    }));
    connect(m_openAtLogin, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_viewModel->openAtLoginIsEnabled().value() != on)
            m_viewModel->openAtLoginIsEnabled().set(on);
    });
    connect(m_sync, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_viewModel->syncIsEnabled().value() != on)
            m_viewModel->syncIsEnabled().set(on);
    });
    m_subscriptions.insert(m_viewModel->cloudKitAvailabilityError().publisher().sink(
        [this](const std::optional<Platform::Error>& error) {
            availabilityErrorChanged(error.has_value());
        }));
    m_subscriptions.insert(m_historyCapacityItem.publisher().sink([this](const TolvanCore::HistoryCapacityItem& item) {
        showCapacity(item);
    }));
}

SetupView::~SetupView() { delete m_alert.data(); }

QWidget* SetupView::makeBox(Environment& environment)
{
    auto* box = new SettingsBox(this);
    box->setFixedWidth(kBoxWidth);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    m_openAtLogin = new TolvanUI::SwitchToggle;
    m_openAtLogin->setAccessibleName(Texts::OpenAtLogin::title());
    m_dividers.push_back(
        addRow(*rows, Texts::OpenAtLogin::title(), Texts::OpenAtLogin::subtitle(), m_openAtLogin, true));

    m_sync = new TolvanUI::SwitchToggle;
    m_sync->setAccessibleName(Texts::ICloudSync::title());
    m_dividers.push_back(addRow(*rows, Texts::ICloudSync::title(), Texts::ICloudSync::subtitle(), m_sync, true));

    m_recorder = new TolvanShortcut::ShortcutRecorderButton(m_viewModel->activationShortcut(),
        [viewModel = std::weak_ptr(m_viewModel)](const TolvanShortcut::Shortcut& shortcut) {
            if (const auto model = viewModel.lock())
                model->setActivationShortcut(shortcut);
        });
    m_recorder->viewModel().setOnClear([viewModel = std::weak_ptr(m_viewModel)] {
        if (const auto model = viewModel.lock())
            model->setActivationShortcut(std::nullopt);
    });
    m_dividers.push_back(addRow(*rows, Texts::Shortcut::title(), Texts::Shortcut::subtitle(), m_recorder, true));

    m_dividers.push_back(addRow(*rows, Texts::ClipboardHistory::title(), Texts::ClipboardHistory::subtitle(),
        makeCapacityControl(environment), false));
    return box;
}

QWidget* SetupView::makeCapacityControl(Environment& environment)
{
    auto* control = new QWidget;
    control->setFixedWidth(kCapacityWidth);
    auto* stack = new QVBoxLayout(control);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_slider = environment.makeHistorySlider
        ? environment.makeHistorySlider(m_historyCapacityItem, m_isSliderSelected)
        : new TolvanCore::HistoryCapacitySlider(m_historyCapacityItem, m_isSliderSelected, nullptr,
            TolvanCore::HistoryCapacitySlider::DurationLabel::Hidden);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    stack->addWidget(m_slider);

    auto* label = new QHBoxLayout;
    label->setSpacing(4);
    m_capacityLabel = new ScreenLabel(QString(), TolvanUI::Fonts::callout(), TolvanUI::Palette::secondaryContent(),
        Qt::AlignLeading, kCapacityWidth);
    label->addWidget(m_capacityLabel, 0, Qt::AlignTop);
    // Its own yellow, not the text colour.
    m_unlimitedWarning = new TolvanUI::SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
        TolvanUI::Fonts::callout().pointSizeF(), Platform::Color(QColor(255, 204, 0)));
    m_unlimitedWarning->setToolTip(Texts::ClipboardHistory::unlimitedTooltip());
    label->addWidget(m_unlimitedWarning, 0, Qt::AlignTop);
    label->addStretch(1);
    stack->addLayout(label);
    return control;
}

void SetupView::showCapacity(const TolvanCore::HistoryCapacityItem& item)
{
    static_cast<ScreenLabel*>(m_capacityLabel)->setShownText(item.localizedStringValue);
    m_unlimitedWarning->setVisible(item.isUnlimited);
}

void SetupView::availabilityErrorChanged(bool hasError)
{
    if (!hasError) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, Localized::Alert::ICloudNotAvailable::title(),
        Localized::Alert::ICloudNotAvailable::text(), QMessageBox::NoButton, window());
    alert->setText(Localized::Alert::ICloudNotAvailable::title());
    alert->setInformativeText(Localized::Alert::ICloudNotAvailable::text());
    // Wide enough for the message to read in a few lines, and for the
    // window manager to show the whole title.
    if (auto* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setMinimumWidth(kAlertMessageWidth);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // No account pane to open on Linux: turning sync off is the one answer.
    QPushButton* disable = alert->addButton(Localized::Alert::ICloudNotAvailable::Action::disable(), QMessageBox::AcceptRole);
    alert->setDefaultButton(disable);
    alert->setEscapeButton(disable);
    connect(alert, &QMessageBox::finished, this, [this] {
        if (m_viewModel->cloudKitAvailabilityError().value())
            m_viewModel->handleCloudKitAlert(false);
    });
    m_alert = alert;
    alert->open();
}

void SetupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_viewModel->setIsScreenShown(true);
    // The keyboard starts on the first row, so Tab and Space walk the box.
    if (!event->spontaneous())
        m_openAtLogin->setFocus(Qt::OtherFocusReason);
}

void SetupView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_viewModel->setIsScreenShown(false);
}

} // namespace TolvanOnboarding
