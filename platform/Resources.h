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
class QAbstractButton;

// Resource string `id`; "" when there is none.
QString ResText(int id);

// Resource picture `id`; a null pixmap when there is none.
QPixmap ResPixmap(int id);

// Put picture `id` into a control; a missing picture leaves it unchanged.
void ResPicture(int id, QLabel* control);
void ResPicture(int id, QAbstractButton* control);

// The one font of every window: a metric-compatible sans-serif of 11 pixels
// (8.25 points at 96 dpi), the size the windows' twips rectangles were laid
// out for. It comes with the program's packages (fonts-liberation2), so the
// layout is the same on every machine, whatever the desktop's own font.
QFont ProgramFont();
// Makes ProgramFont the application's font; call once after QApplication.
void ApplyProgramFont();

// Drawn icons of the main window's toolbar, by button key, and the logo.
QPixmap ToolbarPixmap(const QString& key);
QPixmap LogoPixmap();
