#include "core/ConfSer.h"

#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/Serial.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/System.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

SHARED_STATE(SharedLink);

namespace {

// "CONFIG.INI could not be written: the serial port settings have not been
// changed!"
constexpr int kSettingsNotKeptText = 876;

// Position of the parity in force in the list: 1 even, 2 odd, 0 otherwise.
int ParityInForce()
{
    const QString p = vb::Trim(S.SerialParity).toUpper();
    if (p == "PARI")
        return 1;
    if (p == "DISPARI")
        return 2;
    return 0;
}

bool SameText(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool Unloaded(const QPointer<ConfSer>& w)
{
    return !w || w->property("tavoUnloaded").toBool();
}
} // namespace

ConfSer::ConfSer(QWidget* parent) : TavoDialog(Name, parent)
{
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto makeList = [this](const char* name, const QStringList& items) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(false);
        c->addItems(items);
        c->setCurrentIndex(-1);
        c->installEventFilter(this);
        c->view()->installEventFilter(this); // its entries, while dropped down
        return c;
    };
    Seriali = makeList("Seriali", {"COM1", "COM2", "COM3", "COM4"});
    BaudRate = makeList("BaudRate", {"4800", "9600", "19200", "38400"});
    Parita = makeList("Parita", {});
    BitDati = makeList("BitDati", {"7", "8"});
    BitStop = makeList("BitStop", {"1", "1.5", "2"});

    auto* grid = new QGridLayout();
    const std::array<QComboBox*, 5> lists = {Seriali, BaudRate, Parita, BitDati, BitStop};
    for (int i = 0; i < 5; ++i) {
        LabSer[i] = new QLabel(this);
        LabSer[i]->setObjectName(QStringLiteral("LabSer(%1)").arg(i));
        LabSer[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(LabSer[i], i, 0);
        grid->addWidget(lists[i], i, 1);
    }

    Salva = KeyButton("Salva", Qt::Key_F1, "F1", [this] { Salva_Click(); });
    Esci = KeyButton("Esci", Qt::Key_Escape, "ESC", [this] { Esci_Click(); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Salva);
    buttons->addWidget(Esci);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    for (QComboBox* list : lists)
        connect(list, &QComboBox::currentIndexChanged, this, [this, list] { listChanged(list); });
    setTabOrder(Seriali, BaudRate);
    setTabOrder(BaudRate, Parita);
    setTabOrder(Parita, BitDati);
    setTabOrder(BitDati, BitStop);
    setTabOrder(BitStop, Salva);
    setTabOrder(Salva, Esci);

    load();
}

void ConfSer::load()
{
    for (int i = 0; i < 5; ++i)
        LabSer[i]->setText(Txt(335 + i));
    Parita->clear();
    Parita->addItems({Txt(340), Txt(341), Txt(342)});
    SetButtonFaces(Salva, 107, 108);
    SetButtonFaces(Esci, 103, 104);

    Seriali->setCurrentIndex(FindListItem(S.SerialPort, Seriali));
    BaudRate->setCurrentIndex(FindListItem(S.SerialBaud, BaudRate));
    Parita->setCurrentIndex(ParityInForce());
    BitDati->setCurrentIndex(FindListItem(QString::number(S.SerialDataBits), BitDati));
    BitStop->setCurrentIndex(FindListItem(QString::number(S.SerialStopBits), BitStop));
    SettingsChanged = false;
    loaded_ = true;
}

void ConfSer::listChanged(QComboBox* list)
{
    if (list->currentIndex() < 0)
        return;
    bool same = true;
    if (list == Seriali)
        same = SameText(list->currentText(), S.SerialPort);
    else if (list == BaudRate)
        same = SameText(list->currentText(), S.SerialBaud);
    else if (list == Parita)
        same = list->currentIndex() == ParityInForce();
    else if (list == BitDati)
        same = SameText(list->currentText(), QString::number(S.SerialDataBits));
    else if (list == BitStop)
        same = SameText(list->currentText(), QString::number(S.SerialStopBits));
    if (!same)
        SettingsChanged = true;
}

int ConfSer::SaveSerialSettings()
{
    const int parity = Parita->currentIndex();
    const QString parityWord = parity == 1 ? "PARI" : parity == 2 ? "DISPARI" : "NESSUNA";

    // A list without a selection (a value in force that none of its entries
    // matches) keeps the value in force rather than writing an empty key.
    auto picked = [](const QComboBox* list, const QString& inForce) {
        return list->currentIndex() >= 0 ? list->currentText().trimmed() : inForce;
    };
    // The five keys replace the file once: it never holds some of the new
    // settings with some of the old.
    const ProfileKeys keys = {
        {"COM", picked(Seriali, vb::Trim(S.SerialPort))},
        {"BAUD_RATE", picked(BaudRate, vb::Trim(S.SerialBaud))},
        {"BIT_DATI", picked(BitDati, QString::number(S.SerialDataBits))},
        {"PARITA", parityWord},
        {"BIT_STOP", picked(BitStop, QString::number(S.SerialStopBits))},
    };
    if (const int error = WriteProfileKeys(SerialConfigSection, keys, SerialConfigFile)) {
        // The settings in force and the open port stay as they were: the box
        // says so, naming the file and a full disk.
        Tell(NotWrittenText(kSettingsNotKeptText, SerialConfigFile, error), Icon::Stop, 4, 171);
        return -1;
    }
    LoadSerialSettings();
    return OpenSerialPort();
}

void ConfSer::Salva_Click()
{
    QPointer<ConfSer> self(this);
    const int result = SaveSerialSettings();
    if (Unloaded(self) || result != 0)
        return;
    SettingsChanged = false;
    Esci_Click();
}

void ConfSer::Esci_Click()
{
    QPointer<ConfSer> self(this);
    if (SettingsChanged) {
        Beep();
        const int answer = Ask(510, Buttons::YesNo, Icon::Question);
        if (Unloaded(self))
            return;
        if (answer == AnswerYes) {
            const int result = SaveSerialSettings();
            if (Unloaded(self) || result == -1)
                return;
        }
    }
    UnloadWindow(this);
}

bool ConfSer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TavoDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A dropped-down list takes the keys for its list: the window still
    // sees them first, and typing there changes nothing either.
    QComboBox* list = nullptr;
    for (QComboBox* c : {Seriali, BaudRate, Parita, BitDati, BitStop})
        if (watched == c || watched == c->view())
            list = c;
    const bool dropped = list && watched != list;
    if (dropped && (key->key() == Qt::Key_F1 || key->key() == Qt::Key_Escape)) {
        list->hidePopup();
        return PreviewKey(key); // the drop-down is a window of its own
    }
    if (!list)
        return false;
    if (!dropped && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        QWidget* next = list == Seriali ? static_cast<QWidget*>(BaudRate)
            : list == BaudRate ? static_cast<QWidget*>(Parita)
            : list == Parita ? static_cast<QWidget*>(BitDati)
            : list == BitDati ? static_cast<QWidget*>(BitStop)
            : static_cast<QWidget*>(Salva);
        next->setFocus();
        return true;
    }
    // Typing never changes a selection.
    const QString text = key->text();
    if (!text.isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && text[0].isPrint())
        return true;
    return false;
}

void ConfSer::reject()
{
    // Reached only through the window system (the window has no close box):
    // leaving goes through the exit button's rules.
    Esci_Click();
}

void ConfSer::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}
