// The live-data window: value labels, graph panes, switch and LED replica.
#pragma once
#include <QWidget>

class Grafici : public QWidget {
    Q_OBJECT
public:
    explicit Grafici(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};
