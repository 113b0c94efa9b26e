/*
 * Builds the modal about box: a logo beside the title, version and description labels, two
 * horizontal rules, then the company name with an OK button that closes it. The texts come from
 * the text table and the program's version information at construction, and the box centres itself
 * on its screen each time it is shown.
 */
#include "core/Infor.h"

#include "core/Look.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Labels are plain text and word-wrapped, so a long description breaks onto more lines instead of
// widening the fixed-size dialog; the colour is set through the WindowText palette role.
QLabel* makeLabel(QWidget* parent, const char* name, const QColor& colour, bool bold)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

Infor::Infor(QWidget* parent) : TavoDialog(Name, parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    picIcon = new QLabel(this);
    picIcon->setObjectName("picIcon");
    picIcon->setPixmap(LogoPixmap());
    const QColor darkBlue(0, 0, 0x80);
    lblTitle = makeLabel(this, "lblTitle", look::WarningRed, true);
    lblVersion = makeLabel(this, "lblVersion", darkBlue, false);
    lblDescription = makeLabel(this, "lblDescription", darkBlue, false);
    lblDisclaimer = makeLabel(this, "lblDisclaimer", darkBlue, true);
    // The first rule is 2 px, sunken and gray; the second is 1 px, plain and white, directly below
    // it.
    for (int i = 0; i < 2; ++i) {
        Line1[i] = new QFrame(this);
        Line1[i]->setObjectName(QStringLiteral("Line1(%1)").arg(i));
        Line1[i]->setFrameShape(QFrame::HLine);
        Line1[i]->setFrameShadow(i == 0 ? QFrame::Sunken : QFrame::Plain);
        Line1[i]->setFixedHeight(i == 0 ? 2 : 1);
        QPalette pal = Line1[i]->palette();
        pal.setColor(QPalette::WindowText, i == 0 ? Qt::gray : Qt::white);
        Line1[i]->setPalette(pal);
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // The default and the cancel button: Enter presses it, and so does Esc.
    MapKey(Qt::Key_Escape, cmdOK);

    auto* top = new QHBoxLayout();
    top->addWidget(picIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addWidget(lblDescription);
    top->addLayout(texts, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(lblDisclaimer, 1);
    bottom->addWidget(cmdOK, 0, Qt::AlignBottom);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(Line1[0]);
    outer->addWidget(Line1[1]);
    outer->addLayout(bottom);

    // Load.
    setWindowTitle(Txt(325).trimmed() + " " + Txt(327).trimmed());
    const VersionInfo v = ProgramVersionInfo();
    // With Major 2, Minor 1 and Revision 0, the label reads text 326 followed by "2.1.0".
    lblVersion->setText(Txt(326) + QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision));
    lblTitle->setText(Txt(327));
    lblDescription->setText(v.FileDescription);
    lblDisclaimer->setText(v.CompanyName);
    cmdOK->setFocus();
}

void Infor::cmdOK_Click()
{
    UnloadWindow(this);
}

void Infor::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    // The base showEvent runs first, and the dialog's own rectangle is centred on the screen's
    // available area; with no screen, the position is left unchanged.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
