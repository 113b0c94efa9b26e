#include "archive/FolderPicker.h"

#include "core/Paths.h"
#include "core/Shared.h"
#include "core/Vb.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>

// ---------------------------------------------------------------- drives

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    Refresh();
    connect(this, &QComboBox::activated, this, [this](int) { emit DriveChanged(Drive()); });
}

void DriveList::Refresh()
{
    const QSignalBlocker quiet(this);
    const QString chosen = Drive();
    clear();
    std::vector<files::Volume> volumes = files::MountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const files::Volume& a, const files::Volume& b) { return a.root < b.root; });
    for (const files::Volume& v : volumes) {
        const QString label = v.name.isEmpty() || v.name == v.root ? v.root : v.root + "  [" + v.name + "]";
        addItem(label, v.root);
    }
    const QString home = files::VolumeRoot(S.AppFolder);
    if (findData(home) < 0)
        addItem(home, home);
    const int keep = findData(chosen);
    setCurrentIndex(keep >= 0 ? keep : findData(home));
}

QString DriveList::Drive() const
{
    return currentData().toString();
}

void DriveList::SetDrive(const QString& root)
{
    int i = findData(root);
    if (i < 0) {
        addItem(root, root);
        i = count() - 1;
    }
    setCurrentIndex(i);
    emit DriveChanged(root);
}

// ---------------------------------------------------------------- folders

FolderList::FolderList(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetPath(item->data(Qt::UserRole).toString()); });
}

bool FolderList::SetPath(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo info(clean);
    if (folder.trimmed().isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    path_ = clean;
    fill();
    emit PathChanged(path_);
    return true;
}

void FolderList::fill()
{
    const QSignalBlocker quiet(this);
    clear();
    // The chain from the root down to the current folder, indented by depth.
    QStringList chain;
    for (QString p = path_;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (QDir(p).isRoot() || QFileInfo(p).path() == p)
            break;
    }
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = QDir(p).isRoot() ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + name, this);
        item->setData(Qt::UserRole, p);
        ++depth;
    }
    setCurrentRow(count() - 1);
    QStringList subfolders = files::ListSubfolders(path_);
    std::sort(subfolders.begin(), subfolders.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QString base = path_.endsWith('/') ? path_ : path_ + "/";
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + name, this);
        item->setData(Qt::UserRole, base + name);
    }
}

// ---------------------------------------------------------------- files

FileList::FileList(const QString& extension, QWidget* parent) : QListWidget(parent), extension_(extension) {}

void FileList::SetFolder(const QString& folder)
{
    folder_ = folder;
    clear();
    QStringList names;
    const QString suffix = "." + extension_;
    for (const QString& name : files::ListPlainFiles(folder))
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            names << name;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    addItems(names);
    setCurrentRow(-1);
    clearSelection();
}

QString FileList::FileName() const
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

void PairDriveAndFolder(DriveList* drives, FolderList* folders)
{
    const QString home = files::VolumeRoot(S.AppFolder);
    QObject::connect(drives, &DriveList::DriveChanged, folders, [drives, folders, home](const QString& root) {
        if (folders->SetPath(root))
            return;
        // No medium, or not ready: back to the program folder.
        const QSignalBlocker quiet(drives);
        drives->setCurrentIndex(std::max(0, drives->findData(home)));
        folders->SetPath(S.AppFolder);
    });
    {
        const QSignalBlocker quiet(drives);
        drives->setCurrentIndex(std::max(0, drives->findData(home)));
    }
    folders->SetPath(S.AppFolder);
}

// ---------------------------------------------------------------- typed destination

QString TypedFolderPath(const QString& typed)
{
    QString path = vb::Trim(typed);
    path.replace('\\', '/');
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (!path.startsWith('/'))
        return {};
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
        if (!IsSafePathComponent(part))
            return {};
    return path;
}

bool DestinationKey(QKeyEvent* event, QWidget* box, QWidget* next)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (next)
            next->setFocus();
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false; // arrows, Home, End ...
    if (text.size() != 1)
        return true;
    QChar c = text[0];
    if (c == u'\\')
        c = u'/';
    const bool taken = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                       || QStringLiteral("/.-_ ").contains(c);
    if (taken && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(box))
            edit->insertPlainText(QString(c));
        else if (auto* line = qobject_cast<QLineEdit*>(box))
            line->insert(QString(c));
    }
    return true;
}

bool DestinationFieldEvent(QEvent* event, QWidget* box, QWidget* next)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
            const QString trimmed = vb::Trim(edit->toPlainText());
            if (trimmed != edit->toPlainText())
                edit->setPlainText(trimmed);
        } else if (auto* line = qobject_cast<QLineEdit*>(box)) {
            const QString trimmed = vb::Trim(line->text());
            if (trimmed != line->text())
                line->setText(trimmed);
        }
        return false;
    case QEvent::KeyPress:
        return DestinationKey(static_cast<QKeyEvent*>(event), box, next);
    default:
        return false;
    }
}
