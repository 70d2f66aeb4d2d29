#pragma once

#include <Platform/Cancellable.h>

#include <QWidget>

#include <functional>

namespace Tolvan {

class ItemListPlaceholder;
class MainViewModel;
class Toolbar;

// The panel's content: a translucent fill (opaque without a compositor), the
// toolbar across the top and the item list below it. The item list has the
// keyboard; what it does not use comes here: typed text other than a single
// space becomes the whole query (the search bar then takes over the typing),
// Escape clears a search on screen or else closes the panel, Tab and
// Shift+Tab move between the panel's parts and never search.
//
// Main thread only. Owned by the panel window; the model outlives it.
class MainView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaterialAlpha = 235;

    explicit MainView(MainViewModel& viewModel, QWidget* parent = nullptr);
    ~MainView() override;

    Toolbar& toolbar() const { return *m_toolbar; }
    ItemListPlaceholder& collectionView() const { return *m_collectionView; }

    // Whether the fill lets the desktop through (with a compositor).
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return m_translucent; }

    // Escape with no search on screen: asks the window to close.
    std::function<void()> onPerformClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void insertText(const QString& text);
    void cancelOperation();

    MainViewModel& m_viewModel;
    Toolbar* m_toolbar;
    ItemListPlaceholder* m_collectionView;
    bool m_translucent { false };
    Platform::AnyCancellable m_modelSubscription;
};

} // namespace Tolvan
