#include <TolvanApp/Panel/SearchBar.h>

#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/SearchViewModel.h>
#include <TolvanApp/Panel/ToolbarButton.h>

#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanLocalization/LocalizedString.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/MainThreadCheck.h>

#include <QAbstractButton>

#include <QLineEdit>
#include <QPointer>

namespace Tolvan {

SearchBar::SearchBar(SearchViewModel& viewModel, QWidget* parent)
    : LayerBackedView(parent)
    , m_viewModel(viewModel)
    , m_searchField(new SearchField(this))
    , m_searchButton(new ToolbarButton(ToolbarButton::Icon::search(),
          ToolbarButton::Shortcut { QStringLiteral("f"), TolvanShortcut::ModifierFlags::kCommand },
          TolvanLocalization::localizedString(TolvanLocalization::kTableName, "general.search", {}, "Search"),
          [this] { toggle(); }, this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    updateActiveState();
    QPointer<SearchBar> weak(this);
    m_searchField->onChange = [weak](const QString& text) {
        if (auto* self = weak.data())
            self->m_viewModel.searchQuery = text;
    };
    m_searchField->onDismiss = [weak] {
        if (auto* self = weak.data(); self && self->m_isActive && self->onDismiss)
            self->onDismiss();
    };
    m_searchField->onResignKey = [weak] {
        if (auto* self = weak.data(); self && self->onResignKey)
            self->onResignKey();
    };
    m_querySubscription = m_viewModel.searchQuery.publisher().sink([weak](const QString& query) {
        if (auto* self = weak.data())
            self->syncQuery(query);
    });
}

SearchBar::~SearchBar() = default;

QSize SearchBar::sizeHint() const
{
    return { ToolbarButton::kSize, ToolbarButton::kSize };
}

void SearchBar::resizeEvent(QResizeEvent*)
{
    m_searchField->setGeometry(rect());
    m_searchButton->move(0, (height() - ToolbarButton::kSize) / 2);
}

void SearchBar::updateActiveState()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The button fades rather than hides, so that its Ctrl+F still works
    // while the field is shown; it then lets clicks through to the field.
    Platform::setAlpha(*m_searchButton, m_isActive ? 0.0 : 1.0);
    m_searchButton->setAttribute(Qt::WA_TransparentForMouseEvents, m_isActive);
    m_searchButton->innerButton().setAttribute(Qt::WA_TransparentForMouseEvents, m_isActive);
    m_searchField->setVisible(m_isActive);
    if (m_isActive)
        m_searchField->raise();
    m_searchField->textField().setEnabled(m_isActive);
    if (m_isActive) {
        m_searchField->focus();
        return;
    }
    m_searchField->setText(QString());
    if (!m_viewModel.searchQuery.value().isEmpty())
        m_viewModel.searchQuery = QString();
    if (onResignKey)
        onResignKey();
}

void SearchBar::toggle()
{
    if (!m_isActive) {
        if (onActivate)
            onActivate();
        return;
    }
    if (!m_searchField->text().isEmpty())
        m_searchField->focus();
    else if (onDismiss)
        onDismiss();
}

void SearchBar::syncQuery(const QString& query)
{
    if (query == m_searchField->text())
        return;
    // The toggle would close an open bar whose field is empty, and a query
    // typed into the list beside it (the panel shown again after its search
    // was emptied) would lose its first key to that: such a query takes the
    // field instead.
    if (m_isActive && m_searchField->text().isEmpty())
        m_searchField->focus();
    else
        toggle();
    m_searchField->setText(query);
}

} // namespace Tolvan
