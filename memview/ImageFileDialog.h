// The EEPROM viewer's file dialog (ListaFileE): title "File EEPROM TAVO",
// filter "File eeprom (*.TVO)" (the extension matched regardless of letter
// case), default extension "EPR", starting in the program folder each time.
#pragma once
#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

// Set a dialog up as ListaFileE, for opening or for saving (the viewer asks
// itself before it overwrites a file).
void ConfigureImageFileDialog(QFileDialog& dialog, bool save);

// The dialog shown modal: the chosen path, or "" when it was cancelled.
QString ChooseImageFile(QWidget* parent, bool save);

// Tests answer the dialog here instead (given whether it saves); an empty
// function puts the real dialog back.
using ImageFileChooser = std::function<QString(bool save)>;
void SetImageFileChooser(ImageFileChooser chooser);
