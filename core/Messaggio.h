// The program's own message box: icon, text and one to three answer buttons
// whose faces are pictures in the chosen language.
#pragma once
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

class Messaggio : public QDialog {
    Q_OBJECT
public:
    explicit Messaggio(QWidget* parent = nullptr);

    QLabel* Immagine;
    QLabel* Segnalazione;
    QPushButton* TastoOK;
    QPushButton* TastoCancel;
    QPushButton* TastoAbort;
    QPushButton* TastoRetry;
    QPushButton* TastoIgnore;
    QPushButton* TastoYes;
    QPushButton* TastoNo;

    // Fill and place the box as ShowMessage does, without showing it.
    void prepare(const QString& text, int flags, const QString& title, int position);
    // A listing (one value a line) is laid out as wide as its longest line
    // needs, within a 1024 x 768 screen, left-aligned.
    void SetListed(bool listed) { listed_ = listed; }
    int Flags() const { return flags_; }
    int Position() const { return position_; }

signals:
    void answered(int answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void answerWith(int answer);
    int designHeight_ = 1815;
    bool listed_ = false;
    QScrollArea* scroll_ = nullptr; // a listing too tall for the screen scrolls in it
    int flags_ = 0;
    int position_ = 4;
};

// The font and the width of the box's text: a text naming a file fits its
// path to them.
QFont MessageTextFont();
int MessageTextWidth();
// The widest line a listing (SetListed, TellNotice) shows whole: a line
// fitted to it never wraps.
int ListedLineWidth();

// The answer given for a box closed without any of its buttons: the
// cautious choice of its button set (Cancel, No or Abort; OK for a lone OK).
int ClosedBoxAnswer(int buttonSet);

// The box as the program calls it: fills and shows the box modal and answers
// 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No. `flags` is the
// button set plus the icon; `position` 0..9 places it over the main window.
int ShowMessage(const QString& text, int flags, const QString& title, int position);

// Button sets and icons by name, for new code.
enum class Buttons : int { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Icon : int { None = 0, Stop = 16, Question = 32, Exclamation = 48, Information = 64 };
enum Answer : int { AnswerOk = 1, AnswerCancel = 2, AnswerAbort = 3, AnswerRetry = 4, AnswerIgnore = 5, AnswerYes = 6, AnswerNo = 7 };

// The box with string-table text `textId` (title 170 "WARNING!" unless
// given): S.MsgText and S.MsgTitle are set as the program's boxes always set
// them, then the box answers.
int Ask(int textId, Buttons buttons, Icon icon, int position = 4, int titleId = 170);
int Ask(const QString& text, Buttons buttons, Icon icon, int position = 4, int titleId = 170);

// Beep, then the box with OK alone: how the program tells of a refusal or
// a failure.
void Tell(int textId, Icon icon, int position = 4, int titleId = 170);
void Tell(const QString& text, Icon icon, int position = 4, int titleId = 170);

// A notice the technician must read, told as Tell tells (beep, the box with
// OK alone), but shown without waiting for it: the program goes on with its
// line and its windows while the box stands. No closing of the side windows
// (a procedure window closing, a procedure's end, a readout, a link reset)
// takes it away; only its OK does. Should the box go otherwise without its
// OK (the program's reset), `closedUnread` runs; never once the program
// ends. With a test answerer set, the answerer reads it at once.
void TellLasting(const QString& text, Icon icon, std::function<void()> closedUnread = {}, int position = 4,
                 int titleId = 170);
// True for the box of TellLasting: the side windows' closing keeps it.
bool IsLastingNotice(const QWidget* window);

// A lasting notice of several lines, one value a line (TellLasting's box,
// as wide as its longest line needs, so that none wraps on a 1024 x 768
// screen). Answers the box while it stands (none with a test answerer, which
// reads it at once), so that ReplaceNotice can give it a new text in place.
QPointer<Messaggio> TellNotice(const QString& text, Icon icon);
void ReplaceNotice(const QPointer<Messaggio>& box, const QString& text);

// Tests answer boxes here instead of waiting for a window: while an
// answerer is set, ShowMessage shows nothing and returns what it answers
// (given the text, the flags and the title). An empty function puts the
// real box back.
using MessageAnswerer = std::function<int(const QString& text, int flags, const QString& title)>;
void SetMessageAnswerer(MessageAnswerer answerer);
