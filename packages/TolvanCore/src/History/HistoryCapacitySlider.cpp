#include <TolvanCore/HistoryCapacitySlider.h>

#include "HistoryCapacityTrackingSlider.h"

#include <TolvanLocalization/Localized.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace TolvanCore {

HistoryCapacitySlider::HistoryCapacitySlider(Platform::Published<HistoryCapacityItem>& item,
    Platform::Published<bool>& isSelected, QWidget* parent, DurationLabel durationLabel)
    : QWidget(parent)
    , m_viewModel(item)
    , m_isSelected(isSelected)
    , m_slider(new HistoryCapacityTrackingSlider(this))
    , m_durationLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_durationLabel);
    m_durationLabel->setVisible(durationLabel == DurationLabel::Shown);

    m_slider->setOnChanged([this] { sliderValueChanged(); });
    m_slider->setOnTracking([this](bool isTracking) { trackingChanged(isTracking); });

    // The knob always sits where the edited duration puts it: after each
    // change of the item, whoever wrote it (a drag, a revert, the screen).
    m_itemSubscription = m_viewModel.item().publisher().sink([this](const HistoryCapacityItem& shown) {
        m_durationLabel->setText(shown.localizedStringValue);
        m_slider->setPosition(m_viewModel.historyCapacity().sliderValue());
    });
    m_alertSubscription = m_viewModel.showReduceCapacityAlert().publisher().sink([this](bool isShown) {
        if (isShown)
            showReduceCapacityAlert();
    });
}

HistoryCapacitySlider::~HistoryCapacitySlider()
{
    // An alert still open dies with this control and must not call back into it.
    if (m_alert)
        m_alert->disconnect(this);
}

void HistoryCapacitySlider::sliderValueChanged()
{
    const auto days = PasteboardHistoryCapacity::daysForSliderValue(m_slider->position());
    if (!days)
        return;
    m_viewModel.setDuration(*days);
    m_slider->setPosition(m_viewModel.historyCapacity().sliderValue());
}

void HistoryCapacitySlider::trackingChanged(bool isTracking)
{
    if (m_isSelected.value() != isTracking)
        m_isSelected = isTracking;
    if (!isTracking)
        m_viewModel.commit();
}

void HistoryCapacitySlider::showReduceCapacityAlert()
{
    if (m_alert)
        return;
    // The title bar names the setting; the question is the alert's text.
    auto* alert = new QMessageBox(QMessageBox::Warning, Localized::Settings::General::History::title(),
        Localized::Alert::ReduceHistoryLimit::title(), QMessageBox::NoButton, this);
    alert->setInformativeText(Localized::Alert::ReduceHistoryLimit::text());
    QPushButton* deleteButton = alert->addButton(Localized::General::Action::delete_(), QMessageBox::DestructiveRole);
    QPushButton* cancelButton = alert->addButton(Localized::General::Action::cancel(), QMessageBox::RejectRole);
    // Return must not delete the user's items: the safe answer is the default.
    alert->setDefaultButton(cancelButton);
    alert->setEscapeButton(cancelButton);
    connect(alert, &QMessageBox::finished, this,
        [this, alert, deleteButton] { alertFinished(alert->clickedButton() == deleteButton); });
    m_alert = alert;
    alert->open();
}

void HistoryCapacitySlider::alertFinished(bool applies)
{
    if (m_alert) {
        m_alert->deleteLater();
        m_alert.clear();
    }
    m_viewModel.showReduceCapacityAlert() = false;
    if (applies)
        m_viewModel.apply();
    else
        m_viewModel.revert();
}

} // namespace TolvanCore
