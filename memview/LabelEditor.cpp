#include "memview/LabelEditor.h"
#include "memview/ViewerState.h"

#include "archive/FileTools.h"
#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/System.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string_view>

SHARED_STATE(SharedViewers);

namespace {

// "The label file could not be written: the labels have not been saved!"
constexpr int kLabelsNotSavedText = 871;
// "The label file below has changed since it was read: nothing was saved.
// ..."
constexpr int kLabelFileChangedText = 953;

// Design places (twips) in a tab's frame: row 0's controls, the column and
// row pitch.
constexpr int kAddressLeft = 0, kAddressWidth = 735, kAddressHeight = 255;
constexpr int kNameLeft = 840, kNameWidth = 1335, kNameHeight = 285;
constexpr int kSizeLeft = 2280, kSizeWidth = 975, kSizeHeight = 315;
constexpr int kColumnPitch = 3720, kRowPitch = 360;

const char* const kSizeItems[4] = {" 8 bit", "16 bit", "24 bit", "32 bit"};

bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

LabelEditor::LabelEditor(const char* name, int captionId, QWidget* parent) : TavoDialog(name, parent)
{
    setModal(true);
    // No control box: Save and Exit are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCloseBox(CloseBox::Never);
    setWindowTitle(Txt(captionId));

    const bool ram = std::string_view(name) == "LabRAM";
    auto* client = new QWidget(this);
    client->setObjectName("Client");
    client->setFixedSize(Tw(11880), Tw(ram ? 8595 : 8085));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(client, 0, Qt::AlignLeft | Qt::AlignTop);

    // Every tab in reach: two rows of six (EEPROM), three rows of five (RAM).
    CartellaEE = new TabRows(client, ram ? 5 : 6);
    CartellaEE->setObjectName("CartellaEE");
    Place(CartellaEE, 120, ram ? 240 : 120, 11655, 7215);
    const int base = ram ? 64 : 0;
    for (int p = 0; p < LabelTabs; ++p) {
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("BoxPag(%1)").arg(p));
        page->setAutoFillBackground(true);
        QPalette grey = page->palette();
        grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        page->setPalette(grey);
        BoxPag[p] = page;
        const int first = base + LabelRowsPerTab * p;
        const int last = base + std::min(LabelRowsPerTab * (p + 1), LabelCells) - 1;
        CartellaEE->addTab(page, CellRangeText(first, last - first + 1));
        makeRow(p, 0);
    }

    Salva = new QPushButton(client);
    Salva->setObjectName("Salva");
    SetButtonFaces(Salva, 107, 108);
    Place(Salva, 4320, ram ? 8040 : 7560, 1095, 375);
    Esci = new QPushButton(client);
    Esci->setObjectName("Esci");
    SetButtonFaces(Esci, 103, 104);
    Place(Esci, 6360, ram ? 8040 : 7560, 1095, 375);
    for (QPushButton* b : {Salva, Esci})
        b->setAutoDefault(false); // Enter belongs to the rows
    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    connect(CartellaEE, &TabRows::currentChanged, this, [this](int index) { onTabChanged(index); });
}

QString LabelEditor::AddressCaption(int cell) const
{
    return QStringLiteral("%1").arg(AddressBase() + cell, 4, 16, QChar('0')).toUpper() + "H : ";
}

int LabelEditor::ShownTab() const
{
    return CartellaEE->currentIndex();
}

void LabelEditor::makeRow(int tab, int row)
{
    const int column = row / 16;
    const int left = kColumnPitch * column;
    const int top = kRowPitch * (row - 16 * column);
    QWidget* page = BoxPag[tab];

    auto* address = new QLabel(page);
    address->setObjectName(QStringLiteral("IndEEPROM%1(%2)").arg(tab + 1).arg(row));
    address->setTextFormat(Qt::PlainText);
    address->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    address->setText(QStringLiteral("0000H : "));
    Place(address, kAddressLeft + left, top, kAddressWidth, kAddressHeight);

    auto* name = new QLineEdit(page);
    name->setObjectName(QStringLiteral("NomeVar%1(%2)").arg(tab + 1).arg(row));
    name->setMaxLength(8);
    name->setProperty("labelTab", tab);
    name->setProperty("labelRow", row);
    name->installEventFilter(this);
    Place(name, kNameLeft + left, top, kNameWidth, kNameHeight);

    auto* size = new QComboBox(page);
    size->setObjectName(QStringLiteral("NByte%1(%2)").arg(tab + 1).arg(row));
    size->setEditable(false);
    for (const char* item : kSizeItems)
        size->addItem(QString::fromLatin1(item));
    size->setCurrentIndex(-1);
    size->setProperty("labelTab", tab);
    size->setProperty("labelRow", row);
    size->installEventFilter(this);
    Place(size, kSizeLeft + left, top, kSizeWidth, kSizeHeight);
    // Every change of the choice the program does not make itself.
    connect(size, &QComboBox::currentIndexChanged, this, [this, tab, row] { NByte_Click(tab, row); });

    for (QWidget* w : {static_cast<QWidget*>(address), static_cast<QWidget*>(name), static_cast<QWidget*>(size)})
        w->show();
    IndEEPROM[tab][row] = address;
    NomeVar[tab][row] = name;
    NByte[tab][row] = size;
}

void LabelEditor::setChoice(QComboBox* box, int code)
{
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(code >= 0 && code <= 3 ? code : -1);
}

void LabelEditor::showRow(int tab, int row, bool enabled)
{
    IndEEPROM[tab][row]->setEnabled(enabled);
    NomeVar[tab][row]->setEnabled(enabled);
    NByte[tab][row]->setEnabled(enabled);
}

void LabelEditor::CostrPagina(int Pagina)
{
    if (Pagina < 0 || Pagina >= LabelTabs)
        return;
    const int count = MapSize();
    const int last = LabelLastRow(Pagina, count);
    for (int r = 1; r <= last; ++r)
        if (!NomeVar[Pagina][r])
            makeRow(Pagina, r);
    // Tab order: name and size of each row in turn, then Save and Exit.
    QWidget* previous = nullptr;
    for (int r = 0; r <= last; ++r) {
        for (QWidget* w : {static_cast<QWidget*>(NomeVar[Pagina][r]), static_cast<QWidget*>(NByte[Pagina][r])}) {
            w->setFocusPolicy(Qt::StrongFocus);
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
    if (previous) {
        setTabOrder(previous, Salva);
        setTabOrder(Salva, Esci);
    }
    // Row by row, as the table then stands: a row whose choice changes runs
    // its size change, which leaves a sound map as it is and settles
    // variables that a hand-written file lets overlap (it only reaches the
    // cells after the row, which are built next).
    LabelTable& map = Table();
    for (int r = 0; r <= last; ++r) {
        const int cell = RowCell(Pagina, r);
        IndEEPROM[Pagina][r]->setText(AddressCaption(cell));
        NomeVar[Pagina][r]->setText(map.Nome[cell]);
        QComboBox* size = NByte[Pagina][r];
        const int before = size->currentIndex();
        setChoice(size, map.NByte[cell]);
        if (size->currentIndex() >= 0 && size->currentIndex() != before)
            ChangeLabelSize(map, cell, map.NByte[cell], count);
        showRow(Pagina, r, size->currentIndex() >= 0);
    }
}

void LabelEditor::storeFocusedName()
{
    int tab = 0, row = 0;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == this && qobject_cast<QLineEdit*>(focus) && locate(focus, tab, row))
        NomeVar_LostFocus(tab, row);
}

void LabelEditor::tearDown(int tab)
{
    if (tab < 0 || tab >= LabelTabs)
        return;
    storeFocusedName();
    for (int r = 1; r < LabelRowsPerTab; ++r) {
        // Enter in a size box can show the next tab from inside that box's
        // own key event: the rows go at once, the controls once the event
        // is over.
        for (QWidget* w : {static_cast<QWidget*>(IndEEPROM[tab][r]), static_cast<QWidget*>(NomeVar[tab][r]),
                           static_cast<QWidget*>(NByte[tab][r])}) {
            if (w) {
                w->removeEventFilter(this);
                w->disconnect(this);
                w->hide();
                w->deleteLater();
            }
        }
        IndEEPROM[tab][r] = nullptr;
        NomeVar[tab][r] = nullptr;
        NByte[tab][r] = nullptr;
    }
    NomeVar[tab][0]->setFocusPolicy(Qt::NoFocus);
    NByte[tab][0]->setFocusPolicy(Qt::NoFocus);
}

void LabelEditor::onTabChanged(int index)
{
    const int previous = shownTab_;
    shownTab_ = index;
    CartellaEE_Click(previous);
}

void LabelEditor::CartellaEE_Click(int previousTab)
{
    tearDown(previousTab);
    CostrPagina(ShownTab());
}

void LabelEditor::Salva_Click()
{
    storeFocusedName();
    const int error = WriteLabelFile(LabelFile(), Table(), MapSize());
    if (error == LabelFileChanged) {
        // Nothing written over a file changed since it was read; the edits
        // stay on show. Left and opened again, the editor shows the file
        // as it now stands.
        Tell(Txt(kLabelFileChangedText) + "\n" + BoxPathLine(ProfilePath(LabelFile())), Icon::Exclamation);
        return;
    }
    if (error != 0) {
        // Nothing is lost: the edits stay on show and can be saved again.
        // The cause and its hint follow the file (a full disk among them).
        Tell(NotWrittenFileText(kLabelsNotSavedText, ProfilePath(LabelFile()), error), Icon::Stop);
        return;
    }
    UnloadWindow(this);
}

void LabelEditor::Esci_Click()
{
    UnloadWindow(this);
}

void LabelEditor::NByte_Click(int tab, int row)
{
    QComboBox* box = NByte[tab][row];
    const int code = box->currentIndex();
    if (code < 0)
        return;
    LabelTable& table = Table();
    const int count = MapSize();
    const int cell = RowCell(tab, row);
    if (!LabelSizeFits(cell, code, count)) {
        // The map ends at its last cell: the old choice stays.
        Beep();
        setChoice(box, table.NByte[cell]);
        return;
    }
    ChangeLabelSize(table, cell, code, count);

    // The rows on show follow the table: the variable's cells covered (their
    // names emptied on show, kept in the table), freed cells enabled as
    // 1-byte variables.
    const int last = LabelLastRow(tab, count);
    for (int r = 0; r <= last; ++r) {
        if (r == row)
            continue;
        const int k = table.NByte[RowCell(tab, r)];
        if (r > row && r <= row + code) {
            NomeVar[tab][r]->clear();
            setChoice(NByte[tab][r], -1);
            showRow(tab, r, false);
        } else if (k >= 0 && (!NByte[tab][r]->isEnabled() || NByte[tab][r]->currentIndex() != k)) {
            showRow(tab, r, true);
            setChoice(NByte[tab][r], k);
        }
    }
}

void LabelEditor::focusFirstRow(int tab)
{
    const int last = LabelLastRow(tab, MapSize());
    for (int r = 0; r <= last; ++r) {
        if (Table().NByte[RowCell(tab, r)] != -1 && NomeVar[tab][r]) {
            NomeVar[tab][r]->setFocus();
            return;
        }
    }
    Salva->setFocus();
}

void LabelEditor::NByte_Enter(int tab, int row)
{
    const int target = LabelEnterRow(Table(), tab, row, MapSize());
    if (target >= 0) {
        NomeVar[tab][target]->setFocus();
        return;
    }
    if (tab + 1 < CartellaEE->count() && CartellaEE->isTabEnabled(tab + 1)) {
        CartellaEE->setCurrentIndex(tab + 1);
        focusFirstRow(tab + 1);
        return;
    }
    Salva->setFocus();
}

void LabelEditor::NomeVar_GotFocus(int tab, int row)
{
    QLineEdit* box = NomeVar[tab][row];
    box->setText(vb::Trim(box->text()));
}

void LabelEditor::NomeVar_LostFocus(int tab, int row)
{
    // Cut or padded to 8, neither trimmed nor changed in case.
    Table().Nome[RowCell(tab, row)] = vb::FixedLength(NomeVar[tab][row]->text(), 8);
}

bool LabelEditor::locate(QObject* watched, int& tab, int& row) const
{
    const QVariant t = watched->property("labelTab");
    const QVariant r = watched->property("labelRow");
    if (!t.isValid() || !r.isValid())
        return false;
    tab = t.toInt();
    row = r.toInt();
    return tab >= 0 && tab < LabelTabs && row >= 0 && row < LabelRowsPerTab;
}

bool LabelEditor::eventFilter(QObject* watched, QEvent* event)
{
    int tab = 0, row = 0;
    if (!locate(watched, tab, row))
        return TavoDialog::eventFilter(watched, event);
    const bool nameBox = watched == NomeVar[tab][row];
    const bool sizeBox = watched == NByte[tab][row];
    if (nameBox) {
        switch (event->type()) {
        case QEvent::FocusIn:
            NomeVar_GotFocus(tab, row);
            break;
        case QEvent::FocusOut:
            NomeVar_LostFocus(tab, row);
            break;
        case QEvent::KeyPress:
            if (isEnter(static_cast<QKeyEvent*>(event))) {
                NByte[tab][row]->setFocus();
                return true;
            }
            break;
        default:
            break;
        }
    } else if (sizeBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key)) {
            NByte_Enter(tab, row);
            return true;
        }
        // Typed characters choose nothing; the arrow keys move the choice.
        if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the two editors

LabEEPROM::LabEEPROM(QWidget* parent) : LabelEditor(Name, 553, parent)
{
    CostrPagina(0);
}

LabelTable& LabEEPROM::Table() const
{
    return S.EepromLabels;
}

int LabEEPROM::MapSize() const
{
    return S.EepromImageSize;
}

QString LabEEPROM::LabelFile() const
{
    return S.EepromLabelFile;
}

LabRAM::LabRAM(QWidget* parent) : LabelEditor(Name, 570, parent)
{
    CostrPagina(0);
}

LabelTable& LabRAM::Table() const
{
    return S.RamLabels;
}

int LabRAM::MapSize() const
{
    return S.RamImageSize;
}

QString LabRAM::LabelFile() const
{
    return S.RamLabelEditFile;
}

void OpenLabelEditor(LabelEditor* editor)
{
    QPointer<LabelEditor> e(editor);
    e->setWindowState(e->windowState() | Qt::WindowMaximized);
    ExecModal(e, e->parentWidget());
    if (e)
        UnloadWindow(e);
}
