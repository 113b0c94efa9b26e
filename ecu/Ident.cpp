#include "ecu/Ident.h"

#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/PendingCodes.h"
#include "core/Settlement.h"
#include "core/Resets.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/Decoder.h"
#include "ecu/WriteDoubts.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

SHARED_STATE(SharedApp, SharedEcu, SharedLink);

namespace {

constexpr int kBoxLength[5] = {1, 1, 3, 2, 1};
constexpr int kBoxAddress[5] = {46, 47, 182, 250, 368};
constexpr int kVersionBox = 3; // the only box of digits

// Captions of LabCentr(0..10).
constexpr int kLabelText[11] = {610, 302, 303, 612, 613, 614, 329, 616, 617, 618, 619};

QByteArray readFrame(int address, int count)
{
    return CommandFrame('L', address, count);
}

// Characters of `count` bytes of a reply payload from byte `first`.
QString chars(const QByteArray& payload, int first, int count)
{
    QString out;
    for (int i = first; i < first + count; ++i)
        out += HexToChar(payload.mid(2 * i, 2));
    return out;
}

// Each character's code as two upper-case hex digits.
QByteArray hexOf(const QString& text)
{
    return vb::ToCp1252(text).toHex().toUpper();
}

bool isLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

SequenceStep showIdentRead(int step, const QByteArray& frame)
{
    Ident* w = FindWindow<Ident>();
    if (!w) {
        // The window has gone: nothing left to show, nothing more to ask.
        EndOperation(true);
        return SequenceStep::Stop;
    }
    w->ShowReadStep(step, ReplyPayload(frame));
    return SequenceStep::Next;
}

void identReadDone()
{
    EndOperation(true);
    if (Ident* w = FindWindow<Ident>())
        w->setEnabled(true);
}

// The link reset that ends an identification write, once the window has
// shown what the ECU holds (a write that failed or was put in doubt).
bool& resetDue()
{
    static bool due = false;
    return due;
}

void resetLink()
{
    resetDue() = false;
    OnLinkLost();
}

SequenceStep checkIdentWriteAck(int, const QByteArray& frame)
{
    if (IsGoodAck(frame))
        return SequenceStep::Next;
    EndOperation(true);
    if (Ident* w = FindWindow<Ident>())
        w->setEnabled(true);
    Beep();
    IdentWriteFailed(232);
    return SequenceStep::Stop;
}

void identWriteDone()
{
    // The whole code is in the ECU: forget what we knew of it and read it
    // again from the next live frame.
    EndOperation(true);
    Ident* w = FindWindow<Ident>();
    if (w)
        w->setEnabled(true);
    // Unless a reply during the write put part of it in doubt: the window
    // shows what the ECU holds once it is read back, and the link is reset
    // when the technician leaves it.
    if (w && ReadBackWaiting()) {
        resetDue() = true;
        w->Say(kCheckingText);
        return;
    }
    resetLink();
}

// The boxes a write frame of the identification code at `address` covers
// (`count` bytes), each with the offset of its characters in the frame;
// none for a frame of other cells.
std::vector<std::pair<int, int>> boxesOf(int address, int count)
{
    std::vector<std::pair<int, int>> boxes;
    const int* at = std::find(std::begin(kBoxAddress), std::end(kBoxAddress), address);
    if (at == std::end(kBoxAddress))
        return boxes;
    int offset = 0;
    for (int box = int(at - kBoxAddress); box < 5 && offset < count; offset += kBoxLength[box++])
        boxes.emplace_back(box, offset);
    return boxes;
}

// How the notice names a write of the code: the parts it covers by their
// captions, and its cells.
QString partsName(const std::vector<std::pair<int, int>>& boxes, const WriteReadBack& write)
{
    QStringList parts;
    for (const auto& [box, offset] : boxes)
        parts << CaptionName(kLabelText[1 + box]);
    return WriteName(CaptionName(611) + QStringLiteral(", ") + parts.join(QStringLiteral(" / ")), write);
}

// The face of the window's store button, which writes the code.
constexpr int kStoreFace = 117;

// The identification write in doubt, read back: each part of the code
// written shows in its box what the ECU holds ("?" where it could not be
// read), and the notice names by their captions the parts not as written,
// not read or never sent, and the rest in one line. A window that has read
// or written the code since shows that: it is left as it is.
QString settleIdentWrite(const Settlement& settlement)
{
    Ident* w = settlement.latest ? FindWindow<Ident>() : nullptr;
    if (w && w->Going())
        w = nullptr;
    std::vector<NoticeLine> lines;
    for (const WriteReadBack& r : settlement.writes) {
        const auto boxes = boxesOf(r.address, r.count);
        if (boxes.empty())
            continue;
        if (w)
            for (const auto& [box, offset] : boxes)
                w->DatiCentr[box]->setText(r.Known() ? chars(*r.held, offset, kBoxLength[box]) : QStringLiteral("?"));
        lines.push_back({HeldCharactersLine(partsName(boxes, r), r), !r.Same()});
    }
    // The frames that never went out: named as above. The code is written
    // again by the window's store button, after typing again the parts the
    // ECU does not hold as written.
    for (const QByteArray& frame : settlement.unsent) {
        const WriteReadBack r = WriteOfFrame(frame);
        lines.push_back({UnsentLine(partsName(boxesOf(r.address, r.count), r))});
    }
    QString text = NoticeLines(lines);
    if (const QString advice = AdviceLine(settlement, Again::Enter, kStoreFace); !advice.isEmpty())
        text += QLatin1Char('\n') + advice;
    // The status line says what the read found unless the code was found
    // as its answers said: the boxes show what was read back.
    const SettleOutcome outcome = settlement.Outcome();
    if (w && !w->OwnOperationPending() && outcome != SettleOutcome::AsTold)
        w->Say(outcome == SettleOutcome::NotRead ? kNotReadBackText : kReadBackText);
    return text;
}

} // namespace

// ---------------------------------------------------------------- queues

QByteArray IdentReadQueue(int variant)
{
    QByteArray q = readFrame(256, 12) + readFrame(268, 8) + readFrame(304, 4) + readFrame(276, 15)
                   + readFrame(303, 1);
    if (variant != 0)
        q += readFrame(46, 2) + readFrame(182, 3) + readFrame(250, 2) + readFrame(368, 1);
    if (variant == 1)
        q += readFrame(291, 8);
    return q;
}

QByteArray IdentWriteQueue(const std::array<QString, 5>& boxes)
{
    QByteArray q = CommandFrame('I', kBoxAddress[0], 2, hexOf(boxes[0]) + hexOf(boxes[1]));
    for (int i = 2; i < 5; ++i)
        q += CommandFrame('I', kBoxAddress[i], kBoxLength[i], hexOf(boxes[i]));
    return q;
}

// ---------------------------------------------------------------- window

Ident::Ident(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);

    auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    for (int i = 0; i < 11; ++i) {
        LabCentr[i] = label(QStringLiteral("LabCentr(%1)").arg(i));
        LabCentr[i]->setText(Txt(kLabelText[i]));
    }
    for (int i = 0; i < 6; ++i) {
        InfCentra[i] = label(QStringLiteral("InfCentra(%1)").arg(i));
        InfCentra[i]->setMinimumWidth(Tw(3600));
    }

    BoxC = new QGroupBox(Txt(611), this);
    BoxC->setObjectName("BoxC");
    for (int i = 0; i < 5; ++i) {
        auto* box = new QLineEdit(BoxC);
        box->setObjectName(QStringLiteral("DatiCentr(%1)").arg(i));
        box->setMaxLength(kBoxLength[i]);
        box->setFixedWidth(Tw(300 + 180 * kBoxLength[i]));
        box->setContextMenuPolicy(Qt::NoContextMenu); // only typed keys reach the code
        box->setAcceptDrops(false);
        DatiCentr[i] = box;
    }
    TastoOEM = new QPushButton(BoxC);
    TastoOEM->setObjectName("TastoOEM");
    SetButtonFaces(TastoOEM, 149, 150);

    Salva = new QPushButton(this);
    Salva->setObjectName("Salva");
    SetButtonFaces(Salva, kStoreFace, kStoreFace + 1);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {TastoOEM, Salva, Esci})
        b->setAutoDefault(false); // Enter belongs to the boxes
    MapKey(Qt::Key_F1, Salva);
    MapKey(Qt::Key_Escape, Esci);
    connect(TastoOEM, &QPushButton::clicked, this, [this] { TastoOEM_Click(); });
    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    // A box entered is trimmed, left it is put in upper case and filled up;
    // Enter moves on, from the last box to Salva.
    cardBoxes_.Attach(this, DatiCentr, kBoxLength);
    cardBoxes_.UpperCase = true;
    cardBoxes_.SetButton(Salva);

    CreateStatusLabel();

    // Layout: the factory data, the identification code, the result line, the buttons.
    auto* info = new QGridLayout;
    const int infoRows[6][2] = {{8, 0}, {9, 1}, {10, 2}, {0, 3}, {7, 4}, {6, 5}}; // label, value
    for (int r = 0; r < 6; ++r) {
        info->addWidget(LabCentr[infoRows[r][0]], r, 0, Qt::AlignRight);
        info->addWidget(InfCentra[infoRows[r][1]], r, 1);
    }
    auto* code = new QGridLayout(BoxC);
    for (int i = 0; i < 5; ++i) {
        LabCentr[1 + i]->setParent(BoxC);
        code->addWidget(LabCentr[1 + i], i, 0, Qt::AlignRight);
        code->addWidget(DatiCentr[i], i, 1, Qt::AlignLeft);
    }
    code->addWidget(TastoOEM, 0, 2, 5, 1, Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Salva);
    buttons->addWidget(Esci);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(info);
    layout->addWidget(BoxC);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);

    // Editing the code is for the ZED edition, and only for an ECU that
    // carries a factory identification (or that has not been read yet).
    const bool editable = S.EditionZed && !S.EditionOem && S.EcuVariant != 0;
    if (!editable) {
        BoxC->setEnabled(false);
        BoxC->setVisible(false);
        Salva->setEnabled(false);
    }
    LabCentr[6]->setVisible(S.EcuVariant == 1);
    InfCentra[5]->setVisible(S.EcuVariant == 1);

    setEnabled(false);
    StartOperation(PendIdentRead, IdentReadQueue(S.EcuVariant), true);
}

void Ident::ShowReadStep(int step, const QByteArray& payload)
{
    switch (step) {
    case 0:
        InfCentra[0]->setText(chars(payload, 0, 8).toUpper()); // serial number
        InfCentra[1]->setText(chars(payload, 8, 4));           // lot
        break;
    case 1:
        InfCentra[2]->setText(chars(payload, 0, 8)); // product code
        break;
    case 2: {
        // The product code's extension, when the ECU holds one.
        const QString ext = chars(payload, 0, 4);
        const bool erased = ext == QString(4, QChar(0xFF));
        if (!erased && !vb::Trim(ext).isEmpty())
            InfCentra[2]->setText(InfCentra[2]->text() + "-" + ext);
        break;
    }
    case 3: {
        // ECU information: with an identification code at characters 8-15,
        // grouped as the code's parts.
        const QString c = chars(payload, 0, 15);
        QString tail = vb::Trim(c.mid(7, 8));
        const int cls = ClassifyIdCode(tail);
        QString text = c.mid(0, 2) + "." + c.mid(2, 2) + "." + c.mid(4, 3);
        if (cls == 1 || cls == 2)
            text += "." + c.mid(7, 2) + "." + c.mid(9, 3) + "." + c.mid(12, 2) + "." + c.mid(14, 1);
        InfCentra[3]->setText(text);
        break;
    }
    case 4:
        InfCentra[4]->setText(chars(payload, 0, 1)); // testing section
        break;
    case 5:
        DatiCentr[0]->setText(chars(payload, 0, 1));
        DatiCentr[1]->setText(chars(payload, 1, 1));
        break;
    case 6:
        DatiCentr[2]->setText(chars(payload, 0, 3));
        break;
    case 7:
        DatiCentr[3]->setText(chars(payload, 0, 2));
        break;
    case 8: {
        DatiCentr[4]->setText(chars(payload, 0, 1));
        QString code;
        for (QLineEdit* box : DatiCentr)
            code += box->text();
        const int cls = ClassifyIdCode(code);
        if (cls == 1)
            InfCentra[3]->setText(InfCentra[3]->text() + "   (S_OEM)");
        else if (cls == 2)
            InfCentra[3]->setText(InfCentra[3]->text() + "   (OEM)");
        break;
    }
    case 9:
        InfCentra[5]->setText(chars(payload, 0, 8)); // numberplate or identification
        break;
    default:
        break;
    }
}

void Ident::TastoOEM_Click()
{
    for (int i = 0; i < 5; ++i)
        DatiCentr[i]->setText(QString(kBoxLength[i], QLatin1Char('S')));
}

void Ident::Salva_Click()
{
    Segnalazione->setText(QString());
    for (int i = 0; i < 4; ++i) {
        if (vb::Trim(DatiCentr[i]->text()).size() != kBoxLength[i]) {
            Beep();
            DatiCentr[i]->setFocus();
            return;
        }
    }
    QString code;
    for (QLineEdit* box : DatiCentr)
        code += vb::Trim(box->text());
    // The sensor type must be there too: an all-"S" code without it would
    // otherwise pass and send a frame without its byte.
    const bool sensorGiven = vb::Trim(DatiCentr[4]->text()).size() == kBoxLength[4];
    if (ClassifyIdCode(code) == 0 || !sensorGiven) {
        Beep();
        Segnalazione->setText(Txt(620));
        return;
    }
    std::array<QString, 5> texts;
    for (int i = 0; i < 5; ++i)
        texts[i] = DatiCentr[i]->text();
    setEnabled(false);
    StartOperation(PendIdentWrite, IdentWriteQueue(texts));
}

void Ident::Esci_Click()
{
    UnloadWindow(this);
}

void Ident::Unloading()
{
    if (!resetDue())
        return;
    // Out of the unload; a link loss that closes the window has reset the
    // link already.
    QTimer::singleShot(0, DeferredOwner(), [] {
        if (resetDue() && !S.MainClosing && !S.InitialReadoutDue)
            resetLink();
        resetDue() = false;
    });
}

int Ident::boxIndex(QObject* watched) const
{
    for (int i = 0; i < 5; ++i)
        if (watched == DatiCentr[i])
            return i;
    return -1;
}

// Typing in an identification box: letters everywhere but in the EEPROM
// version, digits only there, no blanks.
bool Ident::boxKey(int index, QKeyEvent* event)
{
    const int key = event->key();
    // Backspace edits; Tab moves on and Delete edits too: keys that carry
    // no character of the code.
    if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return false;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    const QString text = event->text();
    if (text.isEmpty())
        return false; // movement keys: no character to judge
    if (text.size() != 1)
        return true;
    const QChar c = text[0];
    const bool accepted = index == kVersionBox ? isDigit(c) : isLetter(c);
    return !accepted;
}

bool Ident::eventFilter(QObject* watched, QEvent* event)
{
    if (cardBoxes_.Filter(watched, event))
        return true;
    const int index = boxIndex(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (index >= 0)
            return boxKey(index, static_cast<QKeyEvent*>(event));
        break;
    case QEvent::ShortcutOverride:
        // Paste and cut shortcuts must reach the key filter, not the box.
        if (index >= 0) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut)) {
                event->accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return TavoDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- replies

void IdentWriteFailed(int text)
{
    // No text: the link was lost, and its reset is under way.
    if (text == 0)
        return;
    // Refused (232), or unanswered or out of step: the frame on the line may
    // or may not have been written (858, 859).
    Ident* w = FindWindow<Ident>();
    if (!w || w->Going()) {
        QTimer::singleShot(0, DeferredOwner(), [] {
            if (!S.MainClosing)
                resetLink();
        });
        return;
    }
    w->Say(text);
    resetDue() = true;
    // A write read back is told by the read-back's notice.
    if (ReadBackWaiting())
        return;
    // Told out of the reply handler.
    QTimer::singleShot(0, DeferredOwner(), [text] {
        if (!S.MainClosing)
            Ask(text, Buttons::Ok, Icon::Exclamation);
    });
}

void RegisterIdentCases()
{
    RegisterReset("identification write", [] { resetDue() = false; });
    RegisterSequence(PendIdentRead, 'l', {.step = showIdentRead, .done = identReadDone});
    RegisterSequence(PendIdentWrite, 'i', {.step = checkIdentWriteAck, .done = identWriteDone});
    RegisterSettleCase(PendIdentWrite, settleIdentWrite);
}
