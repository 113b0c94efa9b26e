// Choosing a folder: a drive list of the mounted volumes paired with a
// folder list, as the backup and restore windows pick their destination or
// source, and the key rule of a typed destination.
#pragma once
#include "core/PathList.h"
#include "platform/Files.h"

#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <vector>

class QKeyEvent;
class QTimer;
class QWidget;

// A place the drive list offers: the folder choosing it opens, and the text
// the list shows for it.
struct Place {
    QString root;
    QString label;
    bool operator==(const Place& o) const { return root == o.root && label == o.label; }
};

// The places a technician would pick among the mounted file systems
// `mounts`: the program folder and the home folder first, then media mounted
// under /media, /run/media and /mnt (sticks, disks, his own mounts), each
// network share a desktop mounted for him (the folders of
// /run/user/N/gvfs), and other disks or network file systems mounted outside
// the system's own folders. Never pseudo file systems (tmpfs, proc, overlay,
// a snap's squashfs, ...), the system's folders (/, /boot, /usr, /var,
// /run/user/N itself, ...), nor the root's disk mounted a second time (a bind
// mount). `subfolders` lists a folder (the shares of a desktop's mount).
std::vector<Place> PickablePlaces(const std::vector<files::Volume>& mounts, const QString& home,
                                  const QString& programFolder,
                                  const std::function<QStringList(const QString&)>& subfolders);

// Where the drive lists take their places from; the default reads the
// mounted volumes (PickablePlaces). A test sets its own; {} restores it.
using PlaceSource = std::function<std::vector<Place>()>;
void SetPlaceSource(PlaceSource source);

// The drive list (DiscoDest): the places above, with the program folder
// always among them; each entry opens its folder. As a PathList
// (core/PathList.h), its width never follows a long entry: the chosen one is
// shown fitted to the list in its own font, its middle giving way. While
// the list is shown
// it follows the mount table: a medium mounted meanwhile appears, one
// removed goes (when it was the chosen one, the list goes back to the
// program folder and says so through DriveChanged). It does not change
// while its window is disabled (a run is going on) or its popup is open.
class DriveList : public PathList {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);
    // Fill the list afresh from the places (the chosen one kept when it is
    // still there).
    void Refresh();
    // The chosen place's folder.
    QString Drive() const;
    // Choose the entry of `root` (added, and kept while the folder exists,
    // when it is not a place); emits the change.
    void SetDrive(const QString& root);

signals:
    void DriveChanged(const QString& root);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void poll();
    QTimer* poll_ = nullptr;
    QStringList pinned_; // roots chosen through SetDrive that are no place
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

// The usual pair: the drive list starts on the program folder and the
// folder list on the program folder; choosing a place moves the folder list
// to its folder, and when that fails the drive list goes back to the
// program folder and the folder list with it, without a message.
void PairDriveAndFolder(DriveList* drives, FolderList* folders);

// A destination folder from its box (picked from the folder list, chosen by
// the program, or typed): ChosenFolderPath of core/Paths.h. Folders that
// exist are taken whatever their names; only levels still to be made must
// be names that can stand in a path.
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
