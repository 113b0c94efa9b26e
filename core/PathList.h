// A drop-down list of folders (the archive windows' drive list): its width
// never follows a long entry. Its choice is drawn in the list's own font,
// the path's folders giving way in their middle to fit its field, its last
// name whole (FittedPath, core/Widgets.h) unless that name alone is too
// long for the field, which then gives way in its middle too; the open
// list's entries give way in their middle where they are too long for it.
// FitTexts leaves its font as it is.
#pragma once
#include <QComboBox>

class PathList : public QComboBox {
    Q_OBJECT
public:
    explicit PathList(QWidget* parent = nullptr);
    // The choice as the list shows it.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
