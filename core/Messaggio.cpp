#include "core/Messaggio.h"

#include "core/Look.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

SHARED_STATE(SharedApp);

namespace {
constexpr int DesignWidth = 4965;
constexpr int DesignHeight = 1815;
// Title bar and borders of the designed window: the client area is what is
// left of the outer size.
constexpr int FrameWidth = 90;
constexpr int FrameHeight = 405;
constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 375;
} // namespace

QFont MessageTextFont()
{
    return ProgramFont(9.75);
}

int MessageTextWidth()
{
    return Tw(4005);
}

namespace {
// The widest a listing's text may be laid out, on a 1024 x 768 screen.
int listedMostWidth()
{
    return 1024 - Tw(FrameWidth + 825 + 45);
}
} // namespace

int ListedLineWidth()
{
    return listedMostWidth() - QFontMetrics(MessageTextFont()).averageCharWidth();
}

int ClosedBoxAnswer(int buttonSet)
{
    switch (buttonSet) {
    case 0: return 1;  // OK alone
    case 2: return 3;  // Abort
    case 4: return 7;  // No
    default: return 2; // Cancel
    }
}

Messaggio::Messaggio(QWidget* parent) : QDialog(parent)
{
    RegisterWindow(this, "Messaggio");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(Tw(DesignWidth - FrameWidth), Tw(DesignHeight - FrameHeight));

    Immagine = new QLabel(this);
    Immagine->setGeometry(Tw(120), Tw(240), Tw(495), Tw(495));
    Immagine->setAlignment(Qt::AlignCenter);

    Segnalazione = new QLabel(this);
    Segnalazione->setWordWrap(true);
    Segnalazione->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    look::PaintWarning(Segnalazione);
    Segnalazione->setFont(MessageTextFont());
    Segnalazione->setGeometry(Tw(825), Tw(120), MessageTextWidth(), Tw(255));

    auto makeButton = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setFixedSize(Tw(ButtonWidth), Tw(ButtonHeight));
        QFont bf = ProgramFont(8.25);
        bf.setBold(true);
        b->setFont(bf);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFlat(true);
        b->setStyleSheet("QPushButton{border:none;padding:0;}"
                         "QPushButton:focus{border:1px dotted black;}");
        b->hide();
        b->setEnabled(false);
        return b;
    };
    // Created in the tab order: No, Cancel, Abort, Retry, Ignore, OK, Yes.
    TastoNo = makeButton("TastoNo");
    TastoCancel = makeButton("TastoCancel");
    TastoAbort = makeButton("TastoAbort");
    TastoRetry = makeButton("TastoRetry");
    TastoIgnore = makeButton("TastoIgnore");
    TastoOK = makeButton("TastoOK");
    TastoYes = makeButton("TastoYes");
    setTabOrder(TastoNo, TastoCancel);
    setTabOrder(TastoCancel, TastoAbort);
    setTabOrder(TastoAbort, TastoRetry);
    setTabOrder(TastoRetry, TastoIgnore);
    setTabOrder(TastoIgnore, TastoOK);
    setTabOrder(TastoOK, TastoYes);

    // Faces: the disabled face first, then the normal and pressed face, in
    // the order Cancel, Yes, Abort, OK, Ignore, Retry, No.
    SetButtonFaces(TastoCancel, 121, 122);
    SetButtonFaces(TastoYes, 119, 120);
    SetButtonFaces(TastoAbort, 123, 124);
    SetButtonFaces(TastoOK, 125, 126);
    SetButtonFaces(TastoIgnore, 127, 128);
    SetButtonFaces(TastoRetry, 129, 130);
    SetButtonFaces(TastoNo, 131, 132);

    connect(TastoOK, &QPushButton::clicked, this, [this] { answerWith(1); });
    connect(TastoCancel, &QPushButton::clicked, this, [this] { answerWith(2); });
    connect(TastoAbort, &QPushButton::clicked, this, [this] { answerWith(3); });
    connect(TastoRetry, &QPushButton::clicked, this, [this] { answerWith(4); });
    connect(TastoIgnore, &QPushButton::clicked, this, [this] { answerWith(5); });
    connect(TastoYes, &QPushButton::clicked, this, [this] { answerWith(6); });
    connect(TastoNo, &QPushButton::clicked, this, [this] { answerWith(7); });
}

void Messaggio::prepare(const QString& text, int flags, const QString& title, int position)
{
    setWindowTitle(title);
    Segnalazione->setText(text);
    flags_ = flags;
    position_ = position;

    // The label keeps its width and grows downward; the box grows with it
    // so that a long question never runs under the buttons. A word the
    // label cannot break (a long model's name, a vehicle's line joined by
    // no-break spaces, BoxVehicleLine) would be cut at its edge: the label
    // and the box grow sideways until it is whole, on a 1024 x 768 screen.
    // A listing's label is as wide as its longest line needs, so that no
    // line wraps on such a screen; the box grows sideways with it.
    int labelWidth = MessageTextWidth();
    const QFontMetrics metrics(Segnalazione->font());
    // What must stand whole: a listing's lines, or any text's words (lines
    // break at blanks, never at a no-break space).
    const QStringList wholes = listed_ ? text.split(QLatin1Char('\n'))
                                       : text.split(QRegularExpression(QStringLiteral("[ \\t\\n]+")), Qt::SkipEmptyParts);
    int widest = 0;
    for (const QString& whole : wholes)
        widest = std::max({widest, metrics.horizontalAdvance(whole), listed_ ? 0 : metrics.boundingRect(whole).width()});
    if (listed_) {
        labelWidth = std::clamp(widest + metrics.averageCharWidth(), MessageTextWidth(), listedMostWidth());
        Segnalazione->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else if (widest > labelWidth) {
        labelWidth = std::min(widest + 2, listedMostWidth());
    }
    Segnalazione->setFixedWidth(labelWidth);
    const int labelHeight = Segnalazione->heightForWidth(labelWidth);
    Segnalazione->setFixedHeight(std::max(labelHeight, Tw(255)));
    const int room = Tw(DesignHeight - 1000 - 120 - 60); // label top to button top
    // A listing taller than a 768-pixel screen leaves for its box scrolls
    // in its place, so that the box and its OK stay on the screen.
    const int mostHeight = 768 - Tw(DesignHeight) + room;
    int shownHeight = labelHeight;
    int scrollWidth = 0;
    if (listed_ && labelHeight > mostHeight) {
        if (!scroll_) {
            scroll_ = new QScrollArea(this);
            scroll_->setObjectName("Scorrimento");
            scroll_->setFrameShape(QFrame::NoFrame);
            scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll_->setAutoFillBackground(false);
            scroll_->viewport()->setAutoFillBackground(false);
        }
        scrollWidth = scroll_->verticalScrollBar()->sizeHint().width();
        scroll_->setWidget(Segnalazione);
        scroll_->setGeometry(Tw(825), Tw(120), labelWidth + scrollWidth, mostHeight);
        scroll_->show();
        shownHeight = mostHeight;
    } else if (scroll_ && scroll_->widget() == Segnalazione) {
        scroll_->takeWidget();
        Segnalazione->setParent(this);
        Segnalazione->move(Tw(825), Tw(120));
        Segnalazione->show();
        scroll_->hide();
    }
    designHeight_ = DesignHeight + std::max(0, int(ToTwips(shownHeight)) - int(ToTwips(room)));
    const int clientWidth = Tw(DesignWidth - FrameWidth) + labelWidth - MessageTextWidth() + scrollWidth;
    setFixedSize(clientWidth, Tw(designHeight_ - FrameHeight));

    int set = flags & 15;
    // A set beyond 5 would leave the user no way to answer: show OK then.
    if (set > 5)
        set = 0;
    std::vector<QPushButton*> buttons;
    switch (set) {
    case 0: buttons = {TastoOK}; break;
    case 1: buttons = {TastoOK, TastoCancel}; break;
    case 2: buttons = {TastoAbort, TastoRetry, TastoIgnore}; break;
    case 3: buttons = {TastoYes, TastoNo, TastoCancel}; break;
    case 4: buttons = {TastoYes, TastoNo}; break;
    case 5: buttons = {TastoRetry, TastoCancel}; break;
    }
    const double n = static_cast<double>(buttons.size());
    const double top = designHeight_ - 1000;
    const bool grown = listed_ || labelWidth != MessageTextWidth();
    const double outerWidth = grown ? ToTwips(clientWidth) + FrameWidth : DesignWidth;
    for (size_t k = 0; k < buttons.size(); ++k) {
        const double left = outerWidth * double(k + 1) / (n + 1) - ButtonWidth / 2.0;
        buttons[k]->move(Tw(left), Tw(top));
        buttons[k]->show();
        buttons[k]->setEnabled(true);
    }
    setProperty("buttonSet", set);

    const int icon = flags & 240;
    Immagine->clear();
    if (icon == 16 || icon == 32 || icon == 48 || icon == 64)
        ResPicture(5004 + icon / 16 - 1, Immagine);

    // Placed from the sizes of the main window, not from its place.
    QWidget* main = nullptr;
    for (QWidget* w : OpenWindows())
        if (w->objectName() == "Tavo")
            main = w;
    if (position <= 8) {
        double mw = 0, mh = 0;
        // Before the main window is first shown (a notice during its load)
        // its size is not yet the maximised one it is about to take: the
        // screen's working area stands for it then.
        if (main && main->isVisible()) {
            mw = main->frameGeometry().width();
            mh = main->frameGeometry().height();
        } else if (QScreen* s = screen()) {
            mw = s->availableGeometry().width();
            mh = s->availableGeometry().height();
        }
        const double bw = width() + Tw(FrameWidth);
        const double bh = height() + Tw(FrameHeight);
        const int col = position % 3;
        const int row = position / 3;
        const double left = col == 0 ? 0 : col == 1 ? mw / 2 - bw / 2 : mw - bw;
        const double topPos = row == 0 ? 0 : row == 1 ? mh / 2 - bh / 2 : mh - bh;
        move(static_cast<int>(left), static_cast<int>(topPos));
    }

    // The first visible button in the tab order has the focus.
    for (QPushButton* b : {TastoNo, TastoCancel, TastoAbort, TastoRetry, TastoIgnore, TastoOK, TastoYes}) {
        if (!b->isHidden()) {
            b->setFocus(Qt::OtherFocusReason);
            setProperty("initialFocus", b->objectName());
            break;
        }
    }
}

void Messaggio::answerWith(int answer)
{
    S.DialogResult = answer;
    emit answered(answer);
    UnloadWindow(this);
}

void Messaggio::keyPressEvent(QKeyEvent* event)
{
    // Esc does nothing: the box ends only through one of its buttons.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter of the main keys or of the keypad (which carries the keypad flag).
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && held == Qt::NoModifier) {
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isVisible() && b->isEnabled()) {
            b->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void Messaggio::closeEvent(QCloseEvent* event)
{
    // No close box: the user cannot close it but through a button.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

namespace {
MessageAnswerer& answerer()
{
    static MessageAnswerer a;
    return a;
}
} // namespace

void SetMessageAnswerer(MessageAnswerer a)
{
    answerer() = std::move(a);
}

int ShowMessage(const QString& text, int flags, const QString& title, int position)
{
    if (answerer()) {
        const MessageAnswerer a = answerer(); // it may replace itself
        const int answer = a(text, flags, title);
        S.DialogResult = answer;
        return answer;
    }
    QPointer<Messaggio> box = new Messaggio();
    box->prepare(text, flags, title, position);
    const int set = box->property("buttonSet").toInt();
    int answer = 0;
    QObject::connect(box, &Messaggio::answered, [&answer](int a) { answer = a; });
    // Not shown while the window it would stand over is being closed or the
    // program ends: it then answers as a box closed without a button.
    ExecModal(box);
    if (answer == 0) {
        // Closed without a button (the side windows were closed under it).
        answer = ClosedBoxAnswer(set);
        S.DialogResult = answer;
    }
    if (box)
        UnloadWindow(box);
    return answer;
}

int Ask(const QString& text, Buttons buttons, Icon icon, int position, int titleId)
{
    S.MsgText = text;
    S.MsgTitle = Txt(titleId);
    return ShowMessage(S.MsgText, static_cast<int>(buttons) + static_cast<int>(icon), S.MsgTitle, position);
}

int Ask(int textId, Buttons buttons, Icon icon, int position, int titleId)
{
    return Ask(Txt(textId), buttons, icon, position, titleId);
}

void Tell(const QString& text, Icon icon, int position, int titleId)
{
    Beep();
    Ask(text, Buttons::Ok, icon, position, titleId);
}

void Tell(int textId, Icon icon, int position, int titleId)
{
    Tell(Txt(textId), icon, position, titleId);
}

namespace {
constexpr char kLastingNotice[] = "tavoLastingNotice";
} // namespace

bool IsLastingNotice(const QWidget* window)
{
    return window && window->property(kLastingNotice).toBool();
}

namespace {
Messaggio* showLasting(const QString& text, Icon icon, std::function<void()> closedUnread, int position, int titleId,
                       bool listed)
{
    Beep();
    S.MsgText = text;
    S.MsgTitle = Txt(titleId);
    const int flags = static_cast<int>(Buttons::Ok) + static_cast<int>(icon);
    if (answerer()) {
        ShowMessage(S.MsgText, flags, S.MsgTitle, position); // the answerer reads it at once
        return nullptr;
    }
    if (ProgramEnding())
        return nullptr;
    auto* box = new Messaggio();
    box->setProperty(kLastingNotice, true);
    box->SetListed(listed);
    box->prepare(S.MsgText, flags, S.MsgTitle, position);
    // Modal as every box (the technician answers it before anything else),
    // but nothing waits on it: its OK unloads it, as any box's button does.
    auto read = std::make_shared<bool>(false);
    QObject::connect(box, &Messaggio::answered, [read](int) { *read = true; });
    QObject::connect(box, &QObject::destroyed, [read, closedUnread = std::move(closedUnread)] {
        if (!*read && !ProgramEnding() && closedUnread)
            closedUnread();
    });
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}
} // namespace

void TellLasting(const QString& text, Icon icon, std::function<void()> closedUnread, int position, int titleId)
{
    showLasting(text, icon, std::move(closedUnread), position, titleId, false);
}

QPointer<Messaggio> TellNotice(const QString& text, Icon icon)
{
    return showLasting(text, icon, {}, 4, 170, true);
}

void ReplaceNotice(const QPointer<Messaggio>& box, const QString& text)
{
    if (!box || ProgramEnding())
        return;
    S.MsgText = text;
    box->prepare(text, box->Flags(), box->windowTitle(), box->Position());
}
