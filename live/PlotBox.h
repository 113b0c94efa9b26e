// The drawing surface of the graph panes and their scale boxes: a picture
// box that keeps what is drawn on it (an image the size of the widget) and
// maps a user scale onto its pixels, with line controls laid over it.
// Every drawing of the live-data window goes through this class.
//
// Drawing is kept cheap: points and lines are rasterised straight into the
// kept image and only the pixels they touch are repainted; the line controls
// (grids, axis lines) are laid over the repainted part only, so a new sample
// never redraws a whole plot.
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

// A region cut out of a picture (the blank plot kept to clear the panes, the
// work picture of a scrolling strip chart).
struct PictureClip {
    QImage Picture;
    int ClipX = 0, ClipY = 0, ClipWidth = 0, ClipHeight = 0;
    int Width() const { return Picture.width(); } // in pixels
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
    int PixelWidth() const;  // the kept image's size (the box's client area)
    int PixelHeight() const;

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

    // The picture as the screen shows it: the drawing with the line controls
    // laid over it.
    QImage Composed() const;

    // What was drawn since the last Cls, for checks: the number of drawing
    // calls, the texts printed (with their position in the box's scale) and,
    // while RecordLines is set, the lines drawn.
    int DrawCount() const { return draws_; }
    struct PrintedText {
        QString Text;
        double X = 0, Y = 0;
    };
    const std::vector<PrintedText>& Printed() const { return printed_; }
    struct DrawnLine {
        double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    };
    bool RecordLines = false;
    const std::vector<DrawnLine>& Lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void syncSize();
    double scaleWidth() const;
    double scaleHeight() const;
    void markDirty(const QRect& r);
    void overlayLines(QImage& frame, const QPoint& origin) const;
    QImage image_;
    QImage picture_;
    bool twips_ = true;
    int draws_ = 0;
    int dirtyRects_ = 0;
    std::vector<PrintedText> printed_;
    std::vector<DrawnLine> lines_;
};
