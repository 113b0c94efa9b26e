#include "memview/ImageFileDialog.h"

#include "core/Shared.h"

#include <QDir>
#include <QFileDialog>

namespace {
ImageFileChooser& chooser()
{
    static ImageFileChooser c;
    return c;
}
} // namespace

void ConfigureImageFileDialog(QFileDialog& dialog, bool save)
{
    dialog.setWindowTitle(QStringLiteral("File EEPROM TAVO"));
    dialog.setDirectory(S.AppFolder);
    // The program's own dialog, whose file list honours the filter's case
    // rule: archived images may be named *.tvo or *.Tvo as well.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilter(QStringLiteral("File eeprom (*.TVO)"));
    dialog.setDefaultSuffix(QStringLiteral("EPR"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
}

QString ChooseImageFile(QWidget* parent, bool save)
{
    if (chooser())
        return chooser()(save);
    QFileDialog dialog(parent);
    ConfigureImageFileDialog(dialog, save);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void SetImageFileChooser(ImageFileChooser c)
{
    chooser() = std::move(c);
}
