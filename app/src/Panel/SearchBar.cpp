#include <TolvanApp/Panel/SearchBar.h>

#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/SearchViewModel.h>
#include <TolvanApp/Panel/ToolbarButton.h>

#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanLocalization/LocalizedString.h>

#include <Platform/MainThreadCheck.h>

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
    m_searchButton->setVisible(!m_isActive);
    m_searchField->setVisible(m_isActive);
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
    toggle();
    m_searchField->setText(query);
}

} // namespace Tolvan
