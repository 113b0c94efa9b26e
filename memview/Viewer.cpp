#include "memview/Viewer.h"

#include "core/Commands.h"
#include "core/LabelTable.h"
#include "core/LineSink.h"
#include "core/Replies.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/HexImage.h"
#include "memview/ModDati.h"
#include "core/Serial.h"
#include "platform/CommControl.h"
#include "platform/Files.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

SHARED_STATE(SharedLink, SharedEcu);

namespace {

// Places (twips) in a tab's frame: element 0 of the labels and of the
// boxes, the column and row pitch. The design's columns (a label of 1215, a
// box of 975, a pitch of 2160) cut the widest names and values in the
// program's font; each column is wider by the same amount, and the window
// with it (ViewerExtraWidth).
constexpr int kLabelLeft = 120, kLabelWidth = 1305, kLabelHeight = 255;
constexpr int kBoxLeft = 1470, kBoxWidth = 1125, kBoxHeight = 285;
constexpr int kColumnPitch = 2580, kRowPitch = 360;
static_assert(kLabelLeft + 4 * kColumnPitch + (kBoxLeft - kLabelLeft) + kBoxWidth
                  <= 11295 + ViewerExtraWidth - 120,
              "the fifth column fits its tab");

QPalette colours(const QPalette& base, const QColor& text, const QColor& background)
{
    QPalette p = base;
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Base, background);
    return p;
}

} // namespace

bool ViewerLineOpen()
{
    // A test's line sink stands for the port: frames reach it as they would
    // reach the line.
    return static_cast<bool>(CurrentLineSink()) || Telefono().PortOpen();
}

MemoryViewer::MemoryViewer(const char* name, int clientHeight, int tabTop, int statusTop, QWidget* parent)
    : TavoDialog(name, parent)
{
    setModal(true);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    Menu = new QMenuBar(this);
    Menu->setObjectName("Menu");
    MenuP[0] = Menu->addMenu(QString());
    MenuP[0]->setObjectName("MenuP(0)");

    Client = new QWidget(this);
    Client->setObjectName("Client");
    Client->setFixedSize(Tw(11880 + ViewerExtraWidth), Tw(clientHeight));
    Client->setAutoFillBackground(true);
    Client->setPalette(colours(Client->palette(), Qt::black, Qt::white));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(Menu);
    layout->addWidget(Client);

    LEE = new QLabel(Client);
    LEE->setObjectName("LEE");
    LEE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(LEE, 120, 120, 1695, 315);

    TipoVis = new QComboBox(Client);
    TipoVis->setObjectName("TipoVis");
    Place(TipoVis, 1920, 120, 1575, 315);

    // All seven tabs in one row.
    CartellaEE = new TabRows(Client, ViewerTabs);
    CartellaEE->setObjectName("CartellaEE");
    Place(CartellaEE, 120, tabTop, 11655 + ViewerExtraWidth, 6615);
    const bool ram = std::string_view(name) == "LeggoRAM";
    for (int p = 0; p < ViewerTabs; ++p) {
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("BoxPag(%1)").arg(p));
        page->setAutoFillBackground(true);
        page->setPalette(colours(page->palette(), Qt::black, QColor(0xC0, 0xC0, 0xC0)));
        BoxPag[p] = page;
        const int first = p * ViewerCellsPerTab + (ram ? 64 : 0);
        const int last = std::min(first + ViewerCellsPerTab, (ram ? 64 : 0) + LabelCells) - 1;
        CartellaEE->addTab(page, CellRangeText(first, last - first + 1));
        // Element 0 of the tab's two arrays, from the design.
        auto* label = new QLabel(page);
        label->setObjectName(QStringLiteral("IndEEPROM%1(0)").arg(p + 1));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setPalette(colours(label->palette(), Qt::blue, QColor(0xC0, 0xC0, 0xC0)));
        Place(label, kLabelLeft, 0, kLabelWidth, kLabelHeight);
        IndEEPROM[p][0] = label;
        auto* box = new QLineEdit(page);
        box->setObjectName(QStringLiteral("NomeVar%1(0)").arg(p + 1));
        box->setReadOnly(true);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setPalette(colours(box->palette(), Qt::black, Qt::white));
        box->setProperty("viewerTab", p);
        box->setProperty("viewerIndex", 0);
        box->installEventFilter(this);
        Place(box, kBoxLeft, 0, kBoxWidth, kBoxHeight);
        NomeVar[p][0] = box;
    }

    CreateStatusLabel();
    Segnalazione->setParent(Client);
    Place(Segnalazione, 120, statusTop, 11535 + ViewerExtraWidth, 375);
}

void MemoryViewer::LoadCommon(int captionId)
{
    setWindowTitle(Txt(captionId));
    LEE->setText(Txt(530));
    TipoVis->clear();
    TipoVis->addItem(Txt(531));
    TipoVis->addItem(Txt(532));
    TipoVis->setCurrentIndex(1); // "Decimal", no box filled
    // The mode box as wide as its longest entry needs in this language.
    TipoVis->resize(std::max(TipoVis->width(), TipoVis->sizeHint().width()), TipoVis->height());
    CartellaEE->setCurrentIndex(0);
    shownTab_ = 0;
    connect(TipoVis, &QComboBox::currentIndexChanged, this, [this] { TipoVis_Click(); });
    connect(CartellaEE, &TabRows::currentChanged, this, [this](int index) { onTabChanged(index); });
}

int MemoryViewer::ShownTab() const
{
    return CartellaEE->currentIndex();
}

int MemoryViewer::DisplayMode() const
{
    return TipoVis->currentIndex();
}

QLineEdit* MemoryViewer::ValueBox(int tab, int index) const
{
    if (tab < 0 || tab >= ViewerTabs || index < 0 || index >= ViewerCellsPerTab)
        return nullptr;
    return NomeVar[tab][index];
}

void MemoryViewer::BuildViewerPage(int page)
{
    if (page < 0 || page >= ViewerTabs)
        return;
    const LabelTable& table = Table();
    const int count = ImageSize();
    auto& labels = IndEEPROM[page];
    auto& boxes = NomeVar[page];
    QWidget* previousBox = nullptr;
    for (int e = 0; e < ViewerCellsPerTab && page * ViewerCellsPerTab + e < count; ++e) {
        const int cell = page * ViewerCellsPerTab + e;
        if (!labels[e]) {
            // A copy of element 0, placed by the column and row rule.
            const int left = (e / 16) * kColumnPitch;
            const int top = (e % 16) * kRowPitch;
            auto* label = new QLabel(BoxPag[page]);
            label->setObjectName(QStringLiteral("IndEEPROM%1(%2)").arg(page + 1).arg(e));
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(labels[0]->alignment());
            label->setPalette(labels[0]->palette());
            Place(label, kLabelLeft + left, top, kLabelWidth, kLabelHeight);
            labels[e] = label;
            auto* box = new QLineEdit(BoxPag[page]);
            box->setObjectName(QStringLiteral("NomeVar%1(%2)").arg(page + 1).arg(e));
            box->setReadOnly(true);
            box->setContextMenuPolicy(Qt::NoContextMenu);
            box->setPalette(boxes[0]->palette());
            box->setProperty("viewerTab", page);
            box->setProperty("viewerIndex", e);
            box->installEventFilter(this);
            Place(box, kBoxLeft + left, top, kBoxWidth, kBoxHeight);
            boxes[e] = box;
        }
        QLabel* label = labels[e];
        QLineEdit* box = boxes[e];
        box->setFocusPolicy(Qt::StrongFocus); // a tab stop, in cell order
        if (previousBox)
            setTabOrder(previousBox, box);
        previousBox = box;
        label->setText(table.Nome[cell] + " ");
        const bool covered = table.NByte[cell] == -1;
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(box)}) {
            w->setEnabled(!covered);
            w->setVisible(!covered);
        }
    }
}

void MemoryViewer::tearDownPage(int page)
{
    if (page < 0 || page >= ViewerTabs)
        return;
    for (int e = 1; e < ViewerCellsPerTab; ++e) {
        if (QLineEdit* box = NomeVar[page][e]) {
            box->removeEventFilter(this);
            delete box;
        }
        delete IndEEPROM[page][e];
        NomeVar[page][e] = nullptr;
        IndEEPROM[page][e] = nullptr;
    }
    NomeVar[page][0]->setFocusPolicy(Qt::NoFocus);
}

void MemoryViewer::onTabChanged(int index)
{
    const int previous = shownTab_;
    shownTab_ = index;
    CartellaEE_Click(previous);
}

void MemoryViewer::CartellaEE_Click(int previousTab)
{
    tearDownPage(previousTab);
    const int tab = ShownTab();
    BuildViewerPage(tab);
    TipoVis_Click();
}

void MemoryViewer::TipoVis_Click()
{
    const int tab = ShownTab();
    if (tab < 0 || tab >= ViewerTabs)
        return;
    ShowImagePage(tab, NomeVar[tab], ImageSize(), DisplayMode(), Table());
    // A cell the ECU could not be read back at after a write in doubt shows
    // no value: the image's may not be the ECU's.
    for (int cell : unknownCells_)
        if (cell / ViewerCellsPerTab == tab)
            if (QLineEdit* box = ValueBox(tab, cell % ViewerCellsPerTab))
                box->setText(QStringLiteral("?"));
}

void MemoryViewer::SetCellUnknown(int cell, bool unknown)
{
    if (unknown)
        unknownCells_.insert(cell);
    else
        unknownCells_.erase(cell);
}

bool MemoryViewer::CellUnknown(int cell) const
{
    return unknownCells_.count(cell) > 0;
}

void MemoryViewer::ForgetUnknownCells()
{
    unknownCells_.clear();
}

void MemoryViewer::NomeVar_DblClick(int tab, int index)
{
    QLineEdit* box = ValueBox(tab, index);
    if (!box || vb::Trim(box->text()).isEmpty())
        return; // no image read or opened: nothing to edit
    const int cell = tab * ViewerCellsPerTab + index;
    QPointer<ModDati> editor = new ModDati(this);
    editor->Prepare(this, cell, CellUnknown(cell) ? QString() : box->text());
    const bool stays = RunModal(editor);
    if (editor)
        UnloadWindow(editor);
    if (stays)
        activateWindow();
}

void MemoryViewer::ReadStarting()
{
    for (QString& v : Table().ImageValues)
        v.clear();
    unknownCells_.clear();
    TipoVis_Click();
    EnableReadControls(false);
}

void MemoryViewer::EnableReadControls(bool enabled)
{
    MenuP[0]->setEnabled(enabled);
    MenuP[0]->menuAction()->setEnabled(enabled);
    CartellaEE->setEnabled(enabled);
    TipoVis->setEnabled(enabled);
}

ImageRead MemoryViewer::LoadAndShowImage()
{
    ImageRead loaded = ImageRead::Unreadable;
    LoadImageFile(ImageSize(), ImagePath(), Table(), &loaded);
    TipoVis_Click();
    return loaded;
}

void MemoryViewer::OperationInterrupted(int code, int textId)
{
    if (code == ReadCode()) {
        // The read ends; the window itself was never disabled.
        // The image file a failed write stopped at, with the cause.
        const QString scratch = BlockReadImagePath(code);
        // The scratch image is still an earlier read's (a read writes it
        // only whole): the viewer shows no image now, and there is none to
        // be saved as.
        if (code == PendViewerEepromRead)
            S.ImageFile.clear();
        if (const int error = std::exchange(scratchError_, 0))
            SayText(TextWithFittedPath(Segnalazione, Txt(ReadNotStoredText()) + " %1", scratch, error));
        else if (textId)
            Say(textId);
        EnableReadControls(true);
    } else if (code == WriteCode()) {
        if (textId)
            Say(textId);
        CellWriteEnded();
    } else {
        TavoDialog::OperationInterrupted(code, textId);
    }
}

std::function<void(int)> MemoryViewer::ScratchWriteFailedHook()
{
    return [w = QPointer<MemoryViewer>(this)](int fileError) {
        if (w)
            w->scratchError_ = fileError ? fileError : files::kFileErrorOther;
    };
}

void MemoryViewer::EndOwnRead()
{
    if (S.PendingCommand != ReadCode())
        return;
    // Nothing is left to receive the replies: the read ends here, and a
    // late reply finds nothing pending.
    EndOperation(false);
    if (ReadCode() == PendViewerEepromRead)
        Timers().TimeOutDati.setEnabled(S.LiveDataSeen);
}

void MemoryViewer::Unloading()
{
    EndOwnRead();
}

void MemoryViewer::closeEvent(QCloseEvent* event)
{
    // The close box stays available during a read (the read then ends);
    // a one-cell write waits for its reply, unless it still waits for the
    // line: then it is given up, never sent.
    event->ignore();
    if (S.PendingCommand == WriteCode() && FirstFrameHeld())
        GiveUpHeldOperation();
    if (S.PendingCommand == WriteCode())
        return;
    CloseRequested();
}

bool MemoryViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant tab = watched->property("viewerTab");
        const QVariant index = watched->property("viewerIndex");
        if (tab.isValid() && index.isValid()) {
            NomeVar_DblClick(tab.toInt(), index.toInt());
            return true;
        }
    }
    return TavoDialog::eventFilter(watched, event);
}
