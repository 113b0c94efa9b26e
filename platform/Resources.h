// The program's resources, compiled into the executable: the string table in
// four language blocks (ids 101..678, +1000 French, +2000 Spanish, +3000
// English; block 1 Italian) and the pictures, which are drawn here: the
// button faces in each language, the language flags 5000..5003 and the
// message icons 5004..5007.
#pragma once
#include <QFont>
#include <QPixmap>
#include <QString>

class QLabel;
class QPainter;
class QAbstractButton;

// Resource string `id`; "" when there is none.
QString ResText(int id);
// Called with the id each time ResText finds no text, or an empty one (a
// text looked up by an id that no block holds is a fault of the caller: the
// tests make it one). None by default.
void OnMissingText(void (*handler)(int id));

// Resource picture `id`; a null pixmap when there is none.
QPixmap ResPixmap(int id);

// Put picture `id` into a control; a missing picture leaves it unchanged.
void ResPicture(int id, QLabel* control);
void ResPicture(int id, QAbstractButton* control);

// Button faces. A face is the whole button: a rounded plate filling the
// control with the language's word drawn on it in the program font, bold,
// wrapped on its blanks; a word that does not fit even so is drawn smaller,
// never below kFaceSmallestPixels.
enum class FaceLook { Normal, Greyed };
inline constexpr int kFaceSmallestPixels = 8;
// The word of face picture `id` (language block included) and whether the
// picture is a greyed twin; "" when `id` is no face.
QString FaceWord(int id, bool* greyed = nullptr);
// Where a face of `face`'s rectangle draws its word, and in which font.
QRect FaceTextArea(const QRect& face);
QFont FaceFont(const QString& word, const QSize& size);
void PaintFace(QPainter& p, const QRect& face, const QString& word, FaceLook look,
               bool pressed = false, bool focused = false);

// The one font of every window: a metric-compatible sans-serif of 11 pixels
// (8.25 points at 96 dpi), the size the windows' twips rectangles were laid
// out for. It comes with the program's packages (fonts-liberation2), so the
// layout is the same on every machine, whatever the desktop's own font.
QFont ProgramFont();
inline constexpr double kProgramFontPoints = 8.25; // its size in points
// The program font at another size given in points, turned into pixels at
// 96 dots per inch as the layouts count them (9.75 points: 13 pixels).
QFont ProgramFont(double points);
// Its serif companion from the same font package, for the small scale texts.
QFont ProgramSerifFont(double points);
// Makes ProgramFont the application's font; call once after QApplication.
void ApplyProgramFont();

// The toolkit's own dialogs (files, printing, their questions) in the
// program's language: its translations for language 1 Italian, 2 French or
// 3 Spanish are installed in place of any installed before, English (4) takes
// the toolkit's own texts. False when the language's translation could not
// be loaded (those dialogs then stay in English).
bool UseToolkitLanguage(int languageIndex);

// Drawn icons of the main window's toolbar, by button key, and the logo.
QPixmap ToolbarPixmap(const QString& key);
QPixmap LogoPixmap();
