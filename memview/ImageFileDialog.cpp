#include "memview/ImageFileDialog.h"

#include "core/SharedApp.h"
#include "core/Windows.h"

#include <QDir>
#include <QFileDialog>
#include <memory>

SHARED_STATE(SharedApp);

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
    // On the heap and run on the viewer's behalf: a link loss that closes
    // the viewer ends the dialog as cancelled.
    const std::unique_ptr<QFileDialog> dialog = std::make_unique<QFileDialog>(parent);
    ConfigureImageFileDialog(*dialog, save);
    if (ExecModal(dialog.get(), parent) != QDialog::Accepted || WindowGoing(parent))
        return {};
    return dialog->selectedFiles().value(0);
}

void SetImageFileChooser(ImageFileChooser c)
{
    chooser() = std::move(c);
}
