// The panels that the self-calibration windows and their read-outs share:
// the first acquisition's four frames of acquired values (T.P.S., revs,
// lambda oxygen sensor, reset) and the manual setting's frame of set
// parameters, with their captions. Controls are placed in twips.
#pragma once
#include <QColor>
#include <QString>
#include <array>

class QGroupBox;
class QLabel;
class QWidget;


// A label named `name`, plain text, placed in twips.
QLabel* MakeLabel(QWidget* parent, const QString& name, int left, int top, int width, int height);

// Looks of a value label: a border, bold centred text in `text` on `back`.
void StyleValueLabel(QLabel* label, const QColor& back, const QColor& text, double pointSize);
// Looks of a caption: dark blue bold.
void StyleCaption(QLabel* label, bool centred);

// BoxTar(0..3) with LabTarati(0..8) over TPSTar(0..2), GiriTar(0),
// LambdaTar(0..3) and MotorinoTar(0): white value boxes with black bold text.
struct AcquiredValueBoxes {
    std::array<QGroupBox*, 4> BoxTar{};
    std::array<QLabel*, 9> LabTarati{};
    std::array<QLabel*, 3> TPSTar{};
    std::array<QLabel*, 1> GiriTar{};
    std::array<QLabel*, 4> LambdaTar{};
    std::array<QLabel*, 1> MotorinoTar{};
};
struct FramePlace {
    int left, top, width, height; // twips
};
void BuildAcquiredValueBoxes(QWidget* window, const std::array<FramePlace, 4>& frames, AcquiredValueBoxes& out);

// BoxTa with LabTarati(0..5) over DatiTar(0..6) (DatiTar(5) and (6) both
// under the T.P.S. type: kind, then direction); values 1455 x 405 twips.
struct ManualValueBox {
    QGroupBox* BoxTa = nullptr;
    std::array<QLabel*, 6> LabTarati{};
    std::array<QLabel*, 7> DatiTar{};
};
void BuildManualValueBox(QWidget* window, int left, int top, const QColor& back, const QColor& text,
                         ManualValueBox& out);
