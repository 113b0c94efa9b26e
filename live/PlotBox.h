// The drawing surface of the graph panes and their scale boxes: a picture
// box that keeps what is drawn on it (an image the size of the widget) and
// maps a user scale onto its pixels, with line controls laid over it.
// Every drawing of the live-data window goes through this class.
#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>
#include <vector>

// A line laid over a picture box; end points in the box's scale.
struct LineControl {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    QColor BorderColor = Qt::black;
    bool Visible = false;
    bool Dotted = false;
    bool Invert = false; // drawn by exclusive or of its colour with the pixels beneath
};

// A region cut out of a picture (the blank plot kept to clear the panes).
struct PictureClip {
    QImage Picture;
    int ClipX = 0, ClipY = 0, ClipWidth = 0, ClipHeight = 0;
    QImage Clip() const;
};

class PlotBox : public QWidget {
    Q_OBJECT
public:
    explicit PlotBox(QWidget* parent = nullptr, const QColor& back = Qt::white);

    // ---- scale: a box starts in twips; SetScale puts it into a user scale,
    // which then stays when the box is resized.
    double ScaleLeft = 0, ScaleTop = 0, ScaleWidth = 1, ScaleHeight = 1;
    void SetScale(double left, double top, double width, double height);
    void SetTwipsScale();
    bool InTwips() const { return twips_; }
    QPointF ToPixels(double x, double y) const;

    // ---- colours
    QColor ForeColor = Qt::black;
    QColor BackColor;
    void SetBackColor(const QColor& c);

    // ---- the persistent drawing
    void Cls();                                  // back to the background picture
    void SetPicture(const QImage& picture);      // new background; the drawing is wiped
    void PSet(double x, double y);               // a point in ForeColor
    void PSet(double x, double y, const QColor& c);
    void Line(double x1, double y1, double x2, double y2);
    void Line(double x1, double y1, double x2, double y2, const QColor& c);
    double CurrentX = 0, CurrentY = 0;
    void Print(const QString& text);             // at CurrentX/CurrentY, top-left corner
    double TextWidth(const QString& text) const; // in the box's scale
    double TextHeight(const QString& text) const;
    const QImage& Image() const { return image_; }

    // ---- line controls laid over the drawing
    std::vector<LineControl> HGrid, VGrid; // grid arrays of a plot (element 0 always exists)
    LineControl Axis;                      // the axis line of a scale box
    void RefreshLines() { update(); }

    // Number of drawing calls since the last Cls (tests look at it).
    int DrawCount() const { return draws_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void ensureImage();
    void drawLineControl(class QPainter& p, const LineControl& l) const;
    QImage image_;
    QImage picture_;
    bool twips_ = true;
    int draws_ = 0;
};
