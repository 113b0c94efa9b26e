// Choosing a folder: a drive list of the mounted volumes paired with a
// folder list, as the backup and restore windows pick their destination or
// source, and the key rule of a typed destination.
#pragma once
#include <QComboBox>
#include <QListWidget>

class QKeyEvent;
class QWidget;

// The drive list (DiscoDest): every mounted volume that is ready to be read
// (removable media once mounted), with the program folder's volume always
// among them; each entry is the volume's root folder.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);
    // Fill the list afresh from the mounted volumes.
    void Refresh();
    // The chosen volume's root folder.
    QString Drive() const;
    // Choose the entry of `root` (added when missing); emits the change.
    void SetDrive(const QString& root);

signals:
    void DriveChanged(const QString& root);
};

// The folder list (Directory): the folders from the root down to the
// current one, then the current folder's subfolders (hidden ones left out);
// activating an entry (double click, Enter) opens it.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);
    // The current folder ('/' only for the root itself).
    QString Path() const { return path_; }
    // Open `folder`; false (nothing changed) when it cannot be read.
    bool SetPath(const QString& folder);

signals:
    void PathChanged(const QString& folder);

private:
    void fill();
    QString path_;
};

// The file list (NomeSchema): the regular, not hidden files of a folder
// whose extension is the one given, letter case ignored, sorted by name.
class FileList : public QListWidget {
    Q_OBJECT
public:
    FileList(const QString& extension, QWidget* parent = nullptr);
    // List the files of `folder` afresh; nothing is chosen afterwards.
    void SetFolder(const QString& folder);
    QString Folder() const { return folder_; }
    // The chosen file's name; empty when none is chosen.
    QString FileName() const;

private:
    QString extension_;
    QString folder_;
};

// The usual pair: the drive list starts on the program folder's volume and
// the folder list on the program folder; choosing a drive moves the folder
// list to its root, and when that fails the drive list goes back to the
// program folder's volume and the folder list to the program folder,
// without a message.
void PairDriveAndFolder(DriveList* drives, FolderList* folders);

// A folder typed by the technician as a path: trimmed, '\' taken as '/',
// one trailing '/' removed (the root keeps it). Empty when it is not a full
// path or a folder name in it cannot stand in a path (core/Paths.h).
QString TypedFolderPath(const QString& typed);

// The key rule of a typed destination folder (NomeFileS): the letters A-Z
// and a-z, the digits, '/', '.', '-', '_', the blank and Backspace are
// taken; '\' is taken as '/'; Enter moves the focus to `next`; any other
// character is swallowed. Keys that type nothing (arrows, Delete, Tab) go
// on. True when the key was handled here (swallowed or typed).
bool DestinationKey(QKeyEvent* event, QWidget* box, QWidget* next);

// Everything a destination-folder box does with its events: trimmed when it
// takes or loses the focus, keys through DestinationKey. True when the event
// was handled here.
bool DestinationFieldEvent(QEvent* event, QWidget* box, QWidget* next);
