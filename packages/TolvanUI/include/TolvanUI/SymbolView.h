#pragma once

#include <Platform/Color.h>

#include <QString>
#include <QWidget>

namespace TolvanUI {

// One symbol of our set in template rendering: its shape drawn in a tint
// that follows the appearance (resolved at every paint), in a square of the
// given point size. A name we do not have shows nothing and asks for no
// room. Main thread only; an ordinary child widget.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& name, qreal pointSize, const Platform::Color& tint, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    bool hasSymbol() const { return m_hasSymbol; }
    // The tint as drawn now.
    QColor tintColor() const { return m_tint.resolved(this); }
    void setTintColor(const Platform::Color& tint)
    {
        m_tint = tint;
        update();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_pointSize;
    Platform::Color m_tint;
    bool m_hasSymbol;
};

} // namespace TolvanUI
