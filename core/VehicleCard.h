// The base of the windows that show a vehicle card beside the list of
// archived vehicles (the recording card, saving the EEPROM, programming from
// an archived image).
//
// The list ElencoEsi shows the cards of the window's table whose make and
// model begin with the texts typed in the first two boxes and whose ECU type
// suits the connected ECU; its hidden twin NomeEsi holds each entry's FILE.
// Picking an entry fills the card: the entry's own card, letter case
// included, where cards differ only in it (ListedCard). The card Scheda has the nine captions
// LabScheda; the window makes editable (Inf_Scheda, its own array) either
// every field or only make and model. The boxes behave as CardBoxes says:
// Enter walks them in the card's order (the numberplate before the notes)
// and, past the window's last box, reaches the window's own button; F1
// presses that button, Esc presses Esci.
//
// The window has one designed size whatever the card holds: a box scrolls
// its text, a value shown as a label (CardValue) is cut to its rectangle.
#pragma once
#include "core/Dialog.h"
#include <QLabel>
#include <array>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace dao {
class Recordset;
}

// The card's fields in the card's order (the columns of tables EEPROM and
// DATI): make, model, year, engine code, ECU type, reducer, mixer, notes,
// numberplate or identification.
inline constexpr const char* kVehicleCardColumn[9] = {"MARCA",     "MODELLO",     "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
                                                      "RIDUTTORE", "MISCELATORE", "NOTE", "FILE"};
// Their lengths as the archive keeps them, and their captions.
inline constexpr int kVehicleCardLength[9] = {50, 50, 4, 25, 50, 50, 50, 300, 10};
inline constexpr int kVehicleCardCaption[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};

// A card value as a box left shows it and the archive stores it: trimmed,
// then filled with blanks to `length` (a longer text, a note stored long,
// is kept whole).
QString StoredCardValue(const QString& text, int length);

// The text boxes of a card and how the technician goes through them, the
// same in every window that shows one (and in the identification code's
// boxes): a box entered shows its text bare, also the box that holds the
// focus when its window opens; a box left holds its text as StoredCardValue
// makes it; Enter moves the focus along the card's order as Tab does and,
// from the last box, to the window's button, without pressing it. Leaving
// counts only when the focus moves inside the window: a message box or
// another window taking the focus changes no text.
//
// The window is the boxes' event filter and hands their events to Filter()
// first: so none reaches this once the window is being destroyed.
class CardBoxes {
public:
    // `boxes[i]` holds the value of box i, `lengths[i]` its length; the
    // boxes' events go to `filter`. The boxes must outlive this.
    void Attach(QObject* filter, std::span<QLineEdit* const> boxes, std::span<const int> lengths);
    // Box `index` is typed in `widget` (a box of several lines for a value
    // kept on one line), which takes the box's place in the focus order.
    void TypeIn(int index, QWidget* widget);
    // The order Enter walks, where it is not the boxes' own; indices of
    // boxes the window does not have are passed over.
    void SetOrder(std::initializer_list<int> order);
    // Where Enter goes from the last box.
    void SetButton(QWidget* button) { button_ = button; }

    // A locked (read-only) box keeps its text as it stands.
    bool LockedKeepText = false;
    // A box left also turns its text to upper case.
    bool UpperCase = false;
    // Called once a box was left and its text filled up.
    std::function<void(int index)> Left;

    // True while a box left is being filled up: that change of its text is
    // not the technician's.
    bool Filling() const { return filling_; }

    void Enter(int index);
    void Leave(int index);
    // A box's focus changes and its Enter; true when the event is used up.
    bool Filter(QObject* watched, QEvent* event);

private:
    int indexOf(const QObject* watched) const;
    QObject* filter_ = nullptr;
    std::vector<QLineEdit*> boxes_;
    std::vector<int> lengths_;
    std::vector<QWidget*> typedIn_;
    std::vector<int> order_;
    QWidget* button_ = nullptr;
    bool filling_ = false;
};

// A value of the card shown as a label: the text is kept whole (text()) and
// shown in at most `lines` lines of the label's rectangle, wrapped at words;
// what does not fit is cut with an ellipsis, so that the value's start is
// always seen. Blanks that pad the stored value are not shown. The label's
// size never follows its text.
class CardValue : public QLabel {
public:
    explicit CardValue(QWidget* parent, int lines = 1);
    // The lines as they are drawn in the label's present width.
    QStringList ShownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lines_;
};

// Put `rs` (a table of cards) on the card of FILE `file` whose make and
// model are `make` and `model`, the one spelled exactly so before any
// other; false when there is none. The windows pass the archive's own
// (SeekVehicle, archive/ArchiveRows.h).
using CardSeek = bool (*)(dao::Recordset& rs, const QString& make, const QString& model, const QString& file);

class VehicleCardWindow : public TavoDialog {
    Q_OBJECT
public:
    QListWidget* ElencoEsi = nullptr;
    QListWidget* NomeEsi = nullptr; // hidden: the FILE of each listed row
    QGroupBox* Scheda = nullptr;
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr; // the ECU type of the picked card
    QPushButton* Esci = nullptr;

    // The vehicles whose make and model begin with boxes 0 and 1.
    void ListSearch();
    // The card filled from the chosen entry's row.
    void ElencoEsi_Click();
    virtual void Esci_Click();

protected:
    // `captionId` captions the card; `rows` is the table of cards the list
    // and the card are read from (the window opens and closes it), `seek`
    // finds a picked entry's card in it.
    VehicleCardWindow(const char* name, int captionId, dao::Recordset& rows, CardSeek seek, QWidget* parent);

    // The list, its twin and the card with its captions and the first
    // boxes.size() boxes, put into `boxes` (the window's Inf_Scheda, which
    // must outlive this base's use of it: a member of the window).
    void BuildCard(std::span<QLineEdit*> boxes);
    // The card's grid: captions in column 0 and values in column 1, one row
    // a field; row 9 holds T_E.
    QGridLayout* CardGrid() const;
    // A value label of the card in grid row `row`, `lines` lines high.
    CardValue* AddCardValue(const QString& objectName, int row, int lines = 1);
    // The window's own button `name` (F1) and Esci (Esc), the tab order, and
    // the layout: the list on the left; the card, the status line where the
    // window made one, and the buttons on the right; the window's size.
    QPushButton* BuildButtons(const char* name, std::function<void()> click);
    // The first list, and from now on the list follows the typing.
    void StartList();

    // What a picked row shows: by default every box from its field, the ECU
    // type and the caption of the boxes' make and model.
    virtual void ShowCard(dao::Recordset& rs);
    void SetCardCaption(const QString& make, const QString& model);
    // Whether leaving the make or model box retitles the card.
    bool captionFollowsBoxes_ = true;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The card's caption cut to the card's width.
    void showCardCaption();

    int captionId_;
    QString cardCaption_; // whole
    dao::Recordset* rows_;
    CardSeek seek_;
    std::span<QLineEdit*> boxes_;
    CardBoxes cardBoxes_;
    QPushButton* action_ = nullptr;
    bool listRefresh_ = false;
};
