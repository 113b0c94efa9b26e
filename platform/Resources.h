// The program's resources, compiled into the executable: the string table in
// four language blocks (ids 101..678, +1000 French, +2000 Spanish, +3000
// English; block 1 Italian) and the pictures, which are drawn here: the
// button faces in each language, the language flags 5000..5003 and the
// message icons 5004..5007.
#pragma once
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

// Drawn icons of the main window's toolbar, by button key, and the logo.
QPixmap ToolbarPixmap(const QString& key);
QPixmap LogoPixmap();
