#pragma once

#include <QWidget>

// A panel with a raised outer and a lowered inner bevel, one pixel each, or
// with no border at all.
class TBevelPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TBevelPanel(bool bevelled, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bevelled;
};

// A two-pixel horizontal rule, raised or lowered.
class TBevel final : public QWidget {
    Q_OBJECT
public:
    enum class Style { Raised, Lowered };
    TBevel(Style style, QWidget* parent = nullptr);
    Style style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};
