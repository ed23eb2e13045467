#pragma once

#include <QLabel>

// A one-line label for a path: when the path is too long for the label it is
// cut in the middle, so that both its start and its last names stay in sight.
// text() keeps the whole path.
class TPathLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TPathLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
