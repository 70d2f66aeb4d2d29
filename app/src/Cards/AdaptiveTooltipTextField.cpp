#include <TolvanApp/Cards/AdaptiveTooltipTextField.h>

namespace Tolvan {

AdaptiveTooltipTextField::AdaptiveTooltipTextField(QWidget* parent)
    : CardTextLabel(parent)
{
}

void AdaptiveTooltipTextField::setStoredToolTip(const std::optional<QString>& toolTip)
{
    m_storedToolTip = toolTip;
    updateToolTip();
}

void AdaptiveTooltipTextField::updateToolTip()
{
    if (!m_storedToolTip) {
        setToolTip(QString());
        return;
    }
    if (*m_storedToolTip != text()) {
        setToolTip(*m_storedToolTip);
        return;
    }
    const QSize fitting = fittingSize();
    const qint64 fittingArea = qint64 { fitting.width() } * fitting.height();
    const qint64 boundsArea = qint64 { width() } * height();
    setToolTip(boundsArea < fittingArea ? *m_storedToolTip : QString());
}

void AdaptiveTooltipTextField::resizeEvent(QResizeEvent* event)
{
    CardTextLabel::resizeEvent(event);
    updateToolTip();
}

} // namespace Tolvan
