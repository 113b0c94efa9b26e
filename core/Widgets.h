// Small controls shared by the program's windows.
#pragma once
#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QLineEdit;

// Sizes in the program's layouts are given in twips (1/1440 inch); at the
// usual 96 dots per inch a pixel is 15 twips.
inline int Tw(double twips) { return static_cast<int>(twips / 15.0 + (twips >= 0 ? 0.5 : -0.5)); }
// Places `w` at a rectangle given in twips.
void Place(QWidget* w, double x, double y, double width, double height);
inline double ToTwips(int pixels) { return pixels * 15.0; }

// Make a graphical button of the language's faces: face N as its normal and
// pressed face, `disabledFace` when it is disabled. The face is drawn over
// the button's whole surface (PaintFace), its word in the property
// "faceWord". Ids are base ids of the picture table, taken in the current
// language.
void SetButtonFaces(QAbstractButton* button, int face, int disabledFace);
// The word of face `face` in the current language: how a text names the
// button that carries it.
QString FaceCaption(int face);

// Makes `box` show every text the program puts into it from its first
// character. QLineEdit leaves the cursor at the end of a text it is given,
// so a text padded with blanks to its field's length would show only its
// trailing blanks. What the technician types keeps its cursor.
void ShowTextFromStart(QLineEdit* box);

// Makes the texts of `root`'s labels, check boxes, option buttons and
// lists fit their controls: a caption that does not fit drops the blank
// line it may begin with, then is drawn smaller, never below 9 pixels (a
// list's choices 8); a
// wrapped caption never leaves its ":" alone on the last line. Windows on
// the dialog base do this when first shown; a window that sets captions
// later calls it again. A FittedLabel and a PathList (core/PathList.h) are
// left to fit themselves.
void FitTexts(QWidget* root);

// The rectangle a label draws its text in.
QRect LabelTextRect(const QLabel* l);

// A status text naming a file: `format` with the file's path for its %1,
// then the cause of `fileError` (platform/Files.h; FileErrorMessage, the
// full-disk text for a full disk) when there is one, after a blank on the
// path's line or, with `causeBelow`, on a line of its own: what a failed
// write tells, the file and the cause. When the path's line, drawn, would
// come within a few pixels of `label`'s width, the path's folders give way
// in their middle, so that its start and the file's name stay in sight.
QString TextWithFittedPath(const QLabel* label, const QString& format, const QString& path, int fileError = 0,
                           bool causeBelow = false);
// The same for lines `width` pixels wide in `font` (a box's text, laid out
// before its box exists: NotWrittenFileText).
QString TextWithFittedPath(const QFont& font, int width, const QString& format, const QString& path,
                           int fileError = 0, bool causeBelow = false);
// `path` in `width` pixels of `metrics`: its folders give way in their
// middle, its file's (or last folder's) name stays whole.
QString FittedPath(const QFontMetrics& metrics, const QString& path, int width);

// A value label whose text is set while the window is open (a value read,
// a choice stored): it fits whatever text it is given, each time it is
// drawn, as FitTexts fits a caption: whole in its font when it can, else
// drawn smaller, never below 9 pixels, wrapped on its blanks when the label
// wraps. Its own font and size never change, so a new value lays nothing
// out.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The font its present text is drawn in.
    QFont ShownFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The lines `text` takes when wrapped on its blanks into `width` pixels in
// `font`, as a word-wrapping label breaks it (an empty line stays one).
QStringList WrappedLines(const QString& text, const QFont& font, int width);

// A value label's alignment by what it shows: a number to the right, a text
// (a list's choice) to the left; the vertical alignment is kept.
void AlignByValue(QLabel* label);

// A lamp: a filled circle with a border (the receive lamps) or a filled
// rectangle with a thin border (the fuel-state LED).
class Lamp : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Circle, Rectangle };
    explicit Lamp(QWidget* parent = nullptr, Shape shape = Shape::Circle);
    void setFillColor(const QColor& c);
    QColor fillColor() const { return fill_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_ = Qt::white;
    Shape shape_;
};
