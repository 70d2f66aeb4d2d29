#pragma once

#include <TolvanApp/ItemCollectionViewModel.h>

#include <Platform/Cancellable.h>

#include <QWidget>

#include <memory>

namespace Tolvan {

// Stands where the item list goes until it is built: one plain card per
// item with its title, in a row. It takes the keyboard in the panel and
// passes every key on to the main view.
//
// Main thread only; an ordinary child widget. Shares its model with the
// main view model.
class ItemListPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit ItemListPlaceholder(std::shared_ptr<ItemCollectionViewModel> viewModel, QWidget* parent = nullptr);

    const std::shared_ptr<ItemCollectionViewModel>& viewModel() const { return m_viewModel; }
    void setViewModel(std::shared_ptr<ItemCollectionViewModel> viewModel) { m_viewModel = std::move(viewModel); }
    // Shows the model set last and follows its changes.
    void bindViewModel();
    // How many times a model was bound.
    int bindCount() const { return m_bindCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ItemCollectionViewModel> m_viewModel;
    Platform::AnyCancellable m_changes;
    int m_bindCount { 0 };
};

} // namespace Tolvan
