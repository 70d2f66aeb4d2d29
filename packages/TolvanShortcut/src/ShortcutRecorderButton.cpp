#include <TolvanShortcut/ShortcutRecorderButton.h>

#include "ShownText.h"

#include <Platform/AppearanceOverride.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>

#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>


namespace TolvanShortcut {

namespace {

// The remove button's look: the "xmark" symbol in the primary colour at
// 0.85, or 0.5 while pressed, centred in 24 × 24; all of it takes clicks.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(ShortcutRecorderButton::kRemoveButtonSide, ShortcutRecorderButton::kRemoveButtonSide);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(isDown() ? 0.5f : 0.85f);
        // The caption-2 font's size sets the symbol's size.
        const qreal side = QFontInfo(TolvanUI::Fonts::caption2()).pixelSize();
        const QRectF symbolRect((width() - side) / 2, (height() - side) / 2, side, side);
        Platform::paintSymbol(painter, QStringLiteral("xmark"), symbolRect, tint);
    }
};

} // namespace

QString shownText(const ShortcutRecorderViewModel::Title& title)
{
    if (title.kind == ShortcutRecorderViewModel::Title::Kind::Text)
        return title.text;
    return linuxShortcutText(title.modifiers, title.key);
}

ShortcutRecorderButton::ShortcutRecorderButton(std::optional<Shortcut> shortcut,
    ShortcutRecorderViewModel::OnDetect onDetect, QWidget* parent)
    : QAbstractButton(parent)
    , m_viewModel(std::make_unique<ShortcutRecorderViewModel>(shortcut, std::move(onDetect)))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFixedSize(kSize);
    setFont(TolvanUI::Fonts::body());
    m_removeButton = new RemoveButton(this);
    m_removeButton->move(kSize.width() - kRemoveButtonSide, 0);
    m_removeButton->setToolTip(Localized::ShortcutRecorder::remove());
    connect(this, &QAbstractButton::clicked, this, [this] { m_viewModel->toggleRecording(); });
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] { m_viewModel->removeShortcut(); });

    QPointer<ShortcutRecorderButton> guard(this);
    m_cancellables.insert(m_viewModel->state.publisher().sink([guard](const ShortcutRecorderViewModel::State&) {
        if (guard)
            guard->stateChanged();
    }));
    m_cancellables.insert(m_viewModel->shortcutValidatorError.publisher().sink(
        [guard](const std::optional<ShortcutValidatorError>& error) {
            if (guard)
                guard->errorChanged(error);
        }));
}

ShortcutRecorderButton::~ShortcutRecorderButton()
{
    m_cancellables.clear();
    holdKeyboard(false);
    if (m_alert)
        delete m_alert.data();
}

QString ShortcutRecorderButton::labelText() const { return shownText(m_viewModel->title()); }

void ShortcutRecorderButton::stateChanged()
{
    const auto kind = m_viewModel->state.value().kind;
    holdKeyboard(kind == ShortcutRecorderViewModel::State::Kind::Record);
    m_removeButton->setVisible(kind == ShortcutRecorderViewModel::State::Kind::Shortcut);
    setToolTip(kind == ShortcutRecorderViewModel::State::Kind::Record ? Localized::General::Action::cancel()
                                                                        : QString());
    update();
}

void ShortcutRecorderButton::errorChanged(const std::optional<ShortcutValidatorError>& error)
{
    if (!error || m_alert)
        return;
    // Window-modal, so the rest of the application stays usable; the text
    // comes from the desktop's explanation and is shown as plain text.
    auto* alert = new QMessageBox(window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(error->errorDescription);
    alert->addButton(Localized::General::Action::ok(), QMessageBox::AcceptRole);
    connect(alert, &QMessageBox::finished, this, &ShortcutRecorderButton::alertFinished);
    m_alert = alert;
    alert->open();
}

void ShortcutRecorderButton::holdKeyboard(bool hold)
{
    if (hold == holdsKeyboard())
        return;
    if (!hold) {
        m_keyboardWindow->setKeyboardGrabEnabled(false);
        m_keyboardWindow = nullptr;
        return;
    }
    // An active grab outranks every passive one, so the keys come here
    // whoever has grabbed them. When another client holds the keyboard
    // already (an open menu), recording goes on without it.
    QWindow* handle = window()->windowHandle();
    if (handle && isActiveWindow() && handle->setKeyboardGrabEnabled(true))
        m_keyboardWindow = handle;
}

void ShortcutRecorderButton::alertFinished()
{
    m_viewModel->shortcutValidatorError.set(std::optional<ShortcutValidatorError> {});
}

void ShortcutRecorderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, palette().color(QPalette::Button));
    painter.setPen(QPen(Platform::Color::system(Platform::SystemColor::Separator).resolved(this), 1));
    painter.drawPath(shape);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    // Linux key names are longer than the symbols the button was drawn for:
    // while the remove button shows, the label keeps clear of it.
    const int right = m_removeButton->isVisibleTo(this) ? kRemoveButtonSide - 2 : 4;
    const QRect textRect = rect().adjusted(4, 0, -right, 0);
    painter.drawText(textRect, Qt::AlignCenter, painter.fontMetrics().elidedText(labelText(), Qt::ElideMiddle, textRect.width()));
}

void ShortcutRecorderButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

void ShortcutRecorderButton::windowActivationChanged(bool isActive)
{
    if (m_viewModel->state.value().kind != ShortcutRecorderViewModel::State::Kind::Record)
        return;
    // The click that started recording may be handled before the window
    // manager's activation of the window arrives.
    if (isActive) {
        holdKeyboard(true);
        return;
    }
    // The user went to another window: the keys typed there are not for
    // the recorder, and the grab must not keep them from it.
    m_viewModel->toggleRecording();
}

bool ShortcutRecorderButton::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        update();
    // The window's activation reaches its children as these two.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        windowActivationChanged(event->type() == QEvent::WindowActivate);
    return QAbstractButton::event(event);
}

} // namespace TolvanShortcut
