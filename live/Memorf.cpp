#include "live/Memorf.h"

#include "core/ArchiveLists.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/Shared.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "live/Recording.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kBoxLength[9] = {50, 50, 4, 25, 50, 50, 50, 300, 10};
constexpr int kBoxCaption[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};
const char* const kBoxColumn[9] = {"MARCA",     "MODELLO",     "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
                                   "RIDUTTORE", "MISCELATORE", "NOTE", "FILE"};
// Where Enter moves the focus from each box (9: the store button).
constexpr int kNextBox[9] = {1, 2, 3, 4, 5, 6, 8, 9, 7};

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A focus change inside the window, not the window losing or regaining the
// focus as a whole (a message box, a pop-up).
bool insideWindow(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

void tellPathFailure(const QString& path)
{
    Tell(Txt(485) + "\n" + QDir::toNativeSeparators(path), Icon::Stop, 4, 171);
}

} // namespace

Memorf::Memorf(QWidget* parent) : TavoDialog(Name, parent)
{
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    ElencoEsi = new QListWidget(this);
    ElencoEsi->setObjectName("ElencoEsi");
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    NomeEsi->hide();
    connect(ElencoEsi, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ElencoEsi_Click();
    });

    Scheda = new QGroupBox(this);
    Scheda->setObjectName("Scheda");
    auto* grid = new QGridLayout(Scheda);
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        LabScheda[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Inf_Scheda[i] = new QLineEdit(Scheda);
        Inf_Scheda[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        Inf_Scheda[i]->setMaxLength(kBoxLength[i]);
        Inf_Scheda[i]->installEventFilter(this);
        grid->addWidget(LabScheda[i], i, 0);
        grid->addWidget(Inf_Scheda[i], i, 1);
    }
    for (int i : {0, 1})
        connect(Inf_Scheda[i], &QLineEdit::textChanged, this, [this] {
            if (searchOn_)
                ListSearch();
        });
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    grid->addWidget(T_E, 9, 1);

    Memorizza = new QPushButton(this);
    Memorizza->setObjectName("Memorizza");
    Memorizza->setToolTip("F1");
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    connect(Memorizza, &QPushButton::clicked, this, [this] { Memorizza_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    MapKey(Qt::Key_F1, Memorizza);
    MapKey(Qt::Key_Escape, Esci);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Memorizza);
    buttons->addWidget(Esci);
    auto* right = new QVBoxLayout();
    right->addWidget(Scheda);
    right->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(ElencoEsi, 1);
    outer->addLayout(right, 2);

    setTabOrder(Inf_Scheda[0], Inf_Scheda[1]);
    for (int i = 1; i < 8; ++i)
        setTabOrder(Inf_Scheda[i], Inf_Scheda[i + 1]);
    setTabOrder(Inf_Scheda[8], Memorizza);
    setTabOrder(Memorizza, Esci);
    setTabOrder(Esci, ElencoEsi);

    // Load.
    Scheda->setTitle(Txt(310));
    for (int i = 0; i < 9; ++i)
        LabScheda[i]->setText(Txt(kBoxCaption[i]));
    SetButtonFaces(Memorizza, 117, 118);
    SetButtonFaces(Esci, 103, 104);
    const QString archive = PathUnder(S.AppFolder, {"ARCHIVI", "ARCHDATI.MDB"});
    if (!archive.isEmpty() && S.DataDb.OpenDatabase(archive) == dao::Error::None)
        S.DataRs.Open(S.DataDb, "DATI");
    archiveOpen_ = true;
    searchOn_ = true;
    ListSearch();
    Inf_Scheda[0]->setFocus();
}

Memorf::~Memorf()
{
    closeArchive();
}

void Memorf::closeArchive()
{
    // The handles are shared: close them once, and only while this card
    // holds them.
    if (!archiveOpen_)
        return;
    archiveOpen_ = false;
    S.DataRs.Close();
    S.DataDb.Close();
}

void Memorf::done(int result)
{
    closeArchive();
    TavoDialog::done(result);
}

void Memorf::ListSearch()
{
    ListCardsByName(S.DataRs, ElencoEsi, NomeEsi, Inf_Scheda[0]->text(), Inf_Scheda[1]->text(), S.EcuFamily,
                    S.EcuVariant);
}

void Memorf::setCardCaption()
{
    Scheda->setTitle(Txt(310) + " - " + vb::Trim(Inf_Scheda[0]->text()) + " " + vb::Trim(Inf_Scheda[1]->text()) + " ");
}

void Memorf::ElencoEsi_Click()
{
    const int row = ElencoEsi->currentRow();
    if (row < 0 || row >= NomeEsi->count())
        return;
    const QString entry = ElencoEsi->item(row)->text();
    dao::Recordset& rs = S.DataRs;
    const bool wasOn = searchOn_;
    searchOn_ = false;
    if (rs.IsOpen() && rs.SetIndex("PER_FILE") == dao::Error::None
        && rs.Seek(dao::SeekOp::Equal, {vb::Trim(NomeEsi->item(row)->text())}) == dao::Error::None && !rs.NoMatch()) {
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString rowEntry = vb::Trim(rs.Text("MARCA")) + " " + vb::Trim(rs.Text("MODELLO"));
            if (rowEntry.toUpper() != entry.toUpper())
                continue;
            for (int i = 0; i < 9; ++i)
                Inf_Scheda[i]->setText(rs.Text(kBoxColumn[i]));
            T_E->setText(EcuTypeName(rs.Value("TIPOEE")));
            setCardCaption();
            break;
        }
    }
    searchOn_ = wasOn;
}

void Memorf::EnterBox(int index)
{
    Inf_Scheda[index]->setText(vb::Trim(Inf_Scheda[index]->text()));
}

void Memorf::LeaveBox(int index)
{
    const bool wasOn = searchOn_;
    searchOn_ = false;
    Inf_Scheda[index]->setText(vb::FixedLength(vb::Trim(Inf_Scheda[index]->text()), kBoxLength[index]));
    searchOn_ = wasOn;
    if (index <= 1)
        setCardCaption();
}

void Memorf::Memorizza_Click()
{
    QPointer<Memorf> self(this);
    const bool started = store();
    if (started && self)
        Esci_Click();
}

bool Memorf::store()
{
    QPointer<Memorf> self(this);
    if (S.EcuVariant < 0) {
        Tell(653, Icon::Information);
        return false;
    }

    // Make, model and numberplate become folder and file names: one that is
    // empty or cannot stand as a name is refused before anything is touched.
    const QString make = vb::Trim(Inf_Scheda[0]->text());
    const QString model = vb::Trim(Inf_Scheda[1]->text());
    const QString file = vb::Trim(Inf_Scheda[8]->text()).toUpper();
    const std::pair<int, QString> names[3] = {{0, make}, {1, model}, {8, file}};
    for (const auto& [box, name] : names) {
        if (!IsSafePathComponent(name) || !IsSafePathComponent(name + ".DAT")) {
            Beep();
            Inf_Scheda[box]->setFocus();
            return false;
        }
    }

    dao::Recordset& rs = S.DataRs;
    if (!rs.IsOpen()) {
        Tell(691, Icon::Stop, 4, 171);
        return false;
    }

    // The vehicle exists when a row has this numberplate, make and model.
    bool exists = false;
    if (rs.SetIndex("PER_FILE") == dao::Error::None && rs.Seek(dao::SeekOp::Equal, {file}) == dao::Error::None
        && !rs.NoMatch()) {
        for (; !rs.Eof(); rs.MoveNext()) {
            if (!sameText(vb::Trim(rs.Text("FILE")), file))
                break;
            if (sameText(vb::Trim(rs.Text("MARCA")), make) && sameText(vb::Trim(rs.Text("MODELLO")), model)) {
                exists = true;
                break;
            }
        }
    }
    if (exists) {
        Beep();
        const int answer = Ask(334, Buttons::YesNo, Icon::Question);
        if (!self || self->property("tavoUnloaded").toBool())
            return false;
        if (answer != AnswerYes) {
            Inf_Scheda[8]->setFocus();
            return false;
        }
    }

    // The folders and the old recording first: the row is written only
    // once the recording can start, so that neither is left without the other.
    const QString folder = PathUnder(S.AppFolder, {"ARCHIVI", "DIR_DATI", make, model});
    if (folder.isEmpty() || RecordingFilePath(make, model, file).isEmpty() || !QDir().mkpath(folder)) {
        tellPathFailure(folder.isEmpty() ? S.AppFolder : folder);
        return false;
    }
    // The vehicle's older recording, in whatever letter case it was named.
    const QString name = file + ".DAT";
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& old : entries) {
        if (old.fileName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!(old.isFile() && QFile::remove(old.filePath()))) {
            tellPathFailure(old.filePath());
            return false;
        }
    }
    const QString path = folder + "/" + name;

    const int tipo = S.EcuFamily * 5 + S.EcuVariant;
    dao::Error e = exists ? rs.Edit() : rs.AddNew();
    for (int i = 0; i < 8 && e == dao::Error::None; ++i)
        e = rs.SetValue(kBoxColumn[i], Inf_Scheda[i]->text());
    if (e == dao::Error::None)
        e = rs.SetValue("FILE", file);
    if (e == dao::Error::None)
        e = rs.SetValue("TIPOEE", QString::number(tipo));
    if (e == dao::Error::None)
        e = rs.Update();
    if (e != dao::Error::None) {
        rs.CancelUpdate();
        Tell(691, Icon::Stop, 4, 171);
        return false;
    }

    S.RecordingPath = path;
    S.RecordingIndex = -1;
    if (MainServices().RecordingStarted)
        MainServices().RecordingStarted();
    return true;
}

void Memorf::Esci_Click()
{
    closeArchive();
    UnloadWindow(this);
}

int Memorf::boxIndex(QObject* watched) const
{
    for (int i = 0; i < 9; ++i)
        if (watched == Inf_Scheda[i])
            return i;
    return -1;
}

bool Memorf::eventFilter(QObject* watched, QEvent* event)
{
    const int box = boxIndex(watched);
    if (box < 0)
        return TavoDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (insideWindow(static_cast<QFocusEvent*>(event)))
            EnterBox(box);
        return false;
    case QEvent::FocusOut:
        if (insideWindow(static_cast<QFocusEvent*>(event)))
            LeaveBox(box);
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        const int next = kNextBox[box];
        if (next == 9)
            Memorizza->setFocus(Qt::TabFocusReason);
        else
            Inf_Scheda[next]->setFocus(Qt::TabFocusReason);
        return true;
    }
    default:
        return false;
    }
}

void Memorf::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
