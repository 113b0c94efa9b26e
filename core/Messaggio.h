// The program's own message box: icon, text and one to three answer buttons
// whose faces are pictures in the chosen language.
#pragma once
#include <QDialog>
#include <array>

class QLabel;
class QPushButton;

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

signals:
    void answered(int answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void answerWith(int answer);
    int designHeight_ = 1815;
};

// The answer given for a box closed without any of its buttons: the
// cautious choice of its button set (Cancel, No or Abort; OK for a lone OK).
int ClosedBoxAnswer(int buttonSet);
