// A line of plain text that changes often (the receive echo of the status
// strip): a new text repaints this control alone. Its size never follows its
// text, so a change lays nothing out again, in its parent or its window.
// The text is drawn from its start, centred in height, cut at the edge.
#pragma once
#include <QFrame>
#include <QString>

class TextLine : public QFrame {
    Q_OBJECT
public:
    explicit TextLine(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // Where the text is drawn.
    QRect textRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
