/*
 * Offers the technician places to browse and files to choose. PickablePlaces turns the mount table
 * into a drive list: the program folder, home, media, network shares and disks, minus pseudo file
 * systems, system folders and rebinds of the root disk. DriveList shows those places and rebuilds
 * itself every second while visible. FolderList shows the chain from the root down to the current
 * folder, then its subfolders. FileList lists one folder's files of one extension.
 * PairDriveAndFolder links the first two, with S.AppFolder as the fallback on every failure. The
 * last functions filter the keys typed into a destination box.
 */
#include "archive/FolderPicker.h"

#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QAbstractItemView>
#include <QTimer>
#include <QSignalBlocker>
#include <algorithm>

SHARED_STATE(SharedApp);

// ---------------------------------------------------------------- drives

// core/Widgets.h has a function of the same name.
using DrivePlace = struct Place;

namespace {

// How often an open drive list looks at the mount table again (there is no
// signal for a medium being mounted).
constexpr int kPollMs = 1000;
// The letters the drive list has room for whatever its entries.
constexpr int kShownLetters = 24;

// The slash keeps "/usrx" out of "/usr", so under("/usr/lib", "/usr") is true and under("/usrx",
// "/usr") is false. `folder` must not end with '/', which is why "/" is tested on its own in
// systemFolder.
bool under(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + "/");
}

// File systems that hold no technician's files.
bool pseudoFileSystem(const QString& type)
{
    // Matched against the mount's type in any letter case; a type not listed here, such as ext4,
    // passes.
    static const QStringList pseudo{
        "tmpfs",      "devtmpfs",  "ramfs",    "proc",      "sysfs",     "cgroup",      "cgroup2",
        "overlay",    "squashfs",  "autofs",   "devpts",    "mqueue",    "debugfs",     "tracefs",
        "securityfs", "pstore",    "bpf",      "configfs",  "fusectl",   "hugetlbfs",   "binfmt_misc",
        "efivarfs",   "nsfs",      "rpc_pipefs", "nfsd",    "selinuxfs", "fuse.portal", "fuse.snapfuse",
        "fuse.lxcfs", "fuse.gvfsd-fuse", "rootfs", "shm",   "zram"};
    return pseudo.contains(type, Qt::CaseInsensitive);
}

// Folders that belong to the system (a mount there is the system's).
bool systemFolder(const QString& root)
{
    static const QStringList system{"/boot", "/efi", "/usr", "/var", "/opt", "/snap", "/srv", "/tmp",
                                    "/sys",  "/proc", "/dev", "/run", "/etc", "/lib", "/lib64", "/bin",
                                    "/sbin", "/root", "/nix", "/home"};
    // The list holds no "/", because under() could not match it, so the root mount is caught here.
    if (root == "/")
        return true;
    for (const QString& f : system)
        if (under(root, f))
            return true;
    return false;
}

// Where desktops and users mount media.
bool mediaFolder(const QString& root)
{
    // "/mnt" matches itself and what lies below it; "/mntx" does not match, because of the
    // trailing slash.
    return root.startsWith("/media/") || root.startsWith("/run/media/") || root.startsWith("/mnt/") || root == "/mnt";
}

// A desktop's mount of the user's network shares: /run/user/N/gvfs.
bool desktopShares(const files::Volume& v)
{
    // Anchored at both ends, so only the gvfs folder itself matches, not a folder inside it.
    static const QRegularExpression gvfs("^/run/user/[0-9]+/gvfs$");
    return v.type.startsWith("fuse.gvfs", Qt::CaseInsensitive) && gvfs.match(v.root).hasMatch();
}

bool networkFileSystem(const QString& type)
{
    static const QStringList net{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "fuse.rclone", "9p"};
    return net.contains(type, Qt::CaseInsensitive);
}

PlaceSource& placeSource()
{
    static PlaceSource source;
    return source;
}

std::vector<DrivePlace> currentPlaces()
{
    if (placeSource())
        return placeSource()();
    // The subfolder function is used only to list the shares inside a gvfs mount.
    return PickablePlaces(files::MountedVolumes(), QDir::homePath(), S.AppFolder,
                          [](const QString& folder) { return files::ListSubfolders(folder); });
}

QString programFolder()
{
    return QDir::cleanPath(S.AppFolder);
}

} // namespace

// The program folder comes first, then home, then the accepted mounts in root order. `seen` drops
// a second entry with the same cleaned path, so the order decides which label a duplicate keeps.
std::vector<DrivePlace> PickablePlaces(const std::vector<files::Volume>& mounts, const QString& home,
                                       const QString& programFolder,
                                       const std::function<QStringList(const QString&)>& subfolders)
{
    std::vector<DrivePlace> out;
    QStringList seen;
    auto add = [&](const QString& root, const QString& name) {
        const QString clean = QDir::cleanPath(root);
        if (clean.isEmpty() || seen.contains(clean))
            return;
        seen << clean;
        // With root "/media/usb/" and name "USB", the entry is "/media/usb" shown as "/media/usb
        // [USB]". A name that is empty or equals the path gives the path alone.
        const QString shown = name.isEmpty() || name == clean || name == root ? clean : clean + "  [" + name + "]";
        out.push_back({clean, shown});
    };
    add(programFolder, {});
    add(home, {});

    // The disk the system runs from: mounted again elsewhere it is a bind
    // mount of a system folder, not a medium.
    QString rootDevice;
    // When several volumes sit on "/", the last one listed sets rootDevice.
    for (const files::Volume& v : mounts)
        if (v.root == "/")
            rootDevice = v.device;

    std::vector<files::Volume> sorted = mounts;
    // Sorting makes each poll give the same order, which Refresh compares row by row. It also
    // decides which mount of a disk is offered: of "/media/a" and "/mnt/b", "/media/a" comes
    // first.
    std::sort(sorted.begin(), sorted.end(),
              [](const files::Volume& a, const files::Volume& b) { return a.root < b.root; });
    QStringList devices; // each disk offered once
    for (const files::Volume& v : sorted) {
        const QString root = QDir::cleanPath(v.root);
        if (desktopShares(v)) {
            // The gvfs folder itself is never offered, only each share inside it. Without a
            // subfolder function no share is offered.
            QStringList shares = subfolders ? subfolders(root) : QStringList();
            shares.sort(Qt::CaseInsensitive);
            for (const QString& share : shares)
                add(root + "/" + share, {});
            continue;
        }
        if (pseudoFileSystem(v.type))
            continue;
        const bool disk = v.device.startsWith("/dev/");
        if (disk && !rootDevice.isEmpty() && v.device == rootDevice)
            continue;
        if (disk && devices.contains(v.device))
            continue;
        // With home "/home/ann", a cifs mount on "/home/ann/net" is a user place and stays, even
        // though "/home" is a system folder. A mount on "/home/ann" itself is not a user place.
        const bool userPlace = mediaFolder(root) || (!home.isEmpty() && under(root, QDir::cleanPath(home)) && root != QDir::cleanPath(home));
        // Outside user places, only a /dev disk or a network file system on a folder that is not
        // the system's is kept. A fuse mount on "/data" is dropped; /dev/sdb1 on "/data" is kept.
        if (!userPlace && (systemFolder(root) || !(disk || networkFileSystem(v.type))))
            continue;
        // A disk is recorded only once it is offered, so a skipped system mount never hides a
        // later user mount of the same disk.
        if (disk)
            devices << v.device;
        add(root, v.name);
    }
    return out;
}

// An empty function brings back the scan of the mount table, since currentPlaces tests the source
// before using it.
void SetPlaceSource(PlaceSource source)
{
    placeSource() = std::move(source);
}

// The timer starts in showEvent. `activated` comes only from the user's choice, so setCurrentIndex
// alone never emits DriveChanged.
DriveList::DriveList(QWidget* parent) : PathList(parent)
{
    setMinimumContentsLength(kShownLetters);
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { poll(); });
    Refresh();
    connect(this, &QComboBox::activated, this, [this](int) { emit DriveChanged(Drive()); });
}

void DriveList::Refresh()
{
    // The choice is remembered by its root, not its row, so it survives a reordering.
    const QString chosen = Drive();
    std::vector<DrivePlace> places = currentPlaces();
    const QString home = programFolder();
    // The program folder is always an entry; the fallbacks below rely on finding it.
    if (std::none_of(places.begin(), places.end(), [&](const DrivePlace& p) { return p.root == home; }))
        places.insert(places.begin(), {home, home});
    // Roots added by SetDrive stay while they are still folders, and drop out once they are not.
    for (const QString& root : pinned_)
        if (QFileInfo(root).isDir() && std::none_of(places.begin(), places.end(), [&](const DrivePlace& p) { return p.root == root; }))
            places.push_back({root, root});

    // When nothing changed, the combo is left alone, so a poll does not disturb the row the user
    // sees.
    bool same = count() == static_cast<int>(places.size());
    for (int i = 0; same && i < count(); ++i)
        same = itemData(i).toString() == places[i].root && itemText(i) == places[i].label;
    if (same)
        return;

    {
        const QSignalBlocker quiet(this);
        clear();
        for (const DrivePlace& p : places)
            addItem(p.label, p.root);
        const int keep = findData(chosen);
        setCurrentIndex(keep >= 0 ? keep : findData(home));
    }
    // The chosen medium went away: the list is on the program folder now.
    if (!chosen.isEmpty() && findData(chosen) < 0)
        emit DriveChanged(Drive());
}

QString DriveList::Drive() const
{
    return currentData().toString();
}

// A root not in the list is appended and pinned, so the next Refresh keeps it. DriveChanged is
// emitted even when the root was already chosen.
void DriveList::SetDrive(const QString& root)
{
    int i = findData(root);
    if (i < 0) {
        if (!pinned_.contains(root))
            pinned_ << root;
        addItem(root, root);
        i = count() - 1;
    }
    setCurrentIndex(i);
    emit DriveChanged(root);
}

void DriveList::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    poll_->start();
}

void DriveList::hideEvent(QHideEvent* event)
{
    poll_->stop();
    QComboBox::hideEvent(event);
}

void DriveList::poll()
{
    // Not while a run works on the chosen place, nor under the open popup.
    if (!isEnabled() || (view() && view()->isVisible()))
        return;
    Refresh();
}

// ---------------------------------------------------------------- folders

FolderList::FolderList(QWidget* parent) : QListWidget(parent)
{
    // Each row holds its full path in UserRole, so activating any row, whether an ancestor or a
    // subfolder, moves there.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetPath(item->data(Qt::UserRole).toString()); });
}

bool FolderList::SetPath(const QString& folder)
{
    // A relative path is resolved against the working directory. cleanPath removes "..", "." and a
    // trailing '/', except for the root.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo info(clean);
    // A refused folder leaves path_ and the rows as they were and emits nothing. The folder must
    // be readable and executable so that it can be listed.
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
    // With path_ "/srv/a/b", the chain is "/", "/srv", "/srv/a", "/srv/a/b". The loop stops at the
    // root, or where path() no longer moves.
    for (QString p = path_;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (QDir(p).isRoot() || QFileInfo(p).path() == p)
            break;
    }
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = QDir(p).isRoot() ? p : QFileInfo(p).fileName();
        // Each level is indented by two spaces: "/", "  srv", "    a", "      b". The subfolders
        // of b then get eight spaces.
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + name, this);
        item->setData(Qt::UserRole, p);
        ++depth;
    }
    setCurrentRow(count() - 1);
    QStringList subfolders = files::ListSubfolders(path_);
    std::sort(subfolders.begin(), subfolders.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // For path_ "/", this gives "/name" rather than "//name".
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
    // The folder is kept even when its listing is empty or fails, so Folder() still returns it to
    // Consult_Click.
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
    // Nothing starts out chosen, so FileName stays empty until the user selects a row.
    setCurrentRow(-1);
    clearSelection();
}

QString FileList::FileName() const
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    // Rows hold bare names, so this is a name without its folder.
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

void PairDriveAndFolder(DriveList* drives, FolderList* folders)
{
    const QString home = programFolder();
    // A root that cannot be entered, for example unmounted media, sends the drive list back to the
    // program folder entry without signals; max picks row 0 if that entry is missing.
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
    // PathChanged is emitted here, so whatever was connected to it beforehand, like Consulto's
    // file list, is filled from this first folder.
    folders->SetPath(S.AppFolder);
}

// ---------------------------------------------------------------- typed destination

QString TypedFolderPath(const QString& typed)
{
    return ChosenFolderPath(typed);
}

// True means the key was taken. Enter moves the focus to `next`. Editing keys, Tab and keys
// without text go to the box. Only A–Z, a–z, 0–9, '/', '.', '-', '_' and space are inserted, by
// this function itself, and a backslash becomes '/'. Any other character, and any text longer than
// one character, is swallowed. With Ctrl or Alt held, the key is taken and nothing is inserted.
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
            // The text is written back only when trimming changed it, so an unchanged box keeps
            // its cursor and undo history.
            if (trimmed != edit->toPlainText())
                edit->setPlainText(trimmed);
        } else if (auto* line = qobject_cast<QLineEdit*>(box)) {
            const QString trimmed = vb::Trim(line->text());
            if (trimmed != line->text())
                line->setText(trimmed);
        }
        // False, so focus events still reach the box.
        return false;
    case QEvent::KeyPress:
        return DestinationKey(static_cast<QKeyEvent*>(event), box, next);
    default:
        return false;
    }
}
