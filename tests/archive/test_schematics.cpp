// The schematics windows: the update from a folder standing for a volume
// (subfolders without PDF files passed over, a cancelled copy, a blank
// target, no source folder) and the viewer (its PDF list, Consult's
// refusals and the file handed to the viewer).
#include "app/Tavo.h"
#include "archive/AggSchemi.h"
#include "archive/Consulto.h"
#include "archive/FolderPicker.h"
#include "archive/Openers.h"
#include "core/Messaggio.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include "archive/ArchiveFixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

using namespace archivetest;

namespace {

QStringList listFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Where a key typed into window `w` goes: its focused control, if any.
QWidget* keyTarget(QWidget* w)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && w->isAncestorOf(focus) ? focus : w;
}

class Schematics : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageAnswerer([this](const QString& text, int flags, const QString&) {
            boxes << QString("%1/%2").arg(text).arg(flags);
            return answer;
        });
        Timers().TimeOutDati.setInterval(600000);
        Timers().TimeOutDati.setEnabled(true);
    }
    // The schematics of the volume: SCHEMI/ATTUALI/TAVO spelt in its own case.
    QString source(const QString& rel = {}) const
    {
        const QString root = volume.path() + "/schemi/Attuali/TAVO";
        return rel.isEmpty() ? root : root + "/" + rel;
    }
    QString target(const QString& rel = {}) const
    {
        return rel.isEmpty() ? env.path("ARCHIVI/SCHEMI") : env.path("ARCHIVI/SCHEMI/" + rel);
    }
    // An update from the volume into `to` (the default target when empty).
    QString update(AggSchemi& w, const QString& to = {})
    {
        w.DiscoOr->SetDrive(volume.path());
        if (!to.isNull())
            w.NomeFileS->setPlainText(to);
        w.Salva->click();
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(Timers().TimeOutDati.enabled()) << "the data time-out is back";
        EXPECT_FALSE(BusyCursorShown());
        return w.Segnalazione->text();
    }

    TestEnv env;
    QTemporaryDir volume;
    QStringList boxes;
    int answer = AnswerOk;
};

} // namespace

TEST_F(Schematics, TheUpdateCopiesThePdfFilesOfEverySubfolder)
{
    WriteBytes(source("Fiat/punto.pdf"), "punto");
    WriteBytes(source("Fiat/PANDA.PDF"), "panda");
    WriteBytes(source("Fiat/deeper/not.pdf"), "deeper");
    WriteBytes(source("Lancia/y.Pdf"), "y");
    WriteBytes(source("root.pdf"), "root");
    WriteBytes(target("Fiat/punto.pdf"), "older punto");
    WriteBytes(env.path("elenco2.txt"), "a stale list");
    // A subfolder without PDF files that the system lists first: its name
    // is tried until the listing puts it before the others.
    QString empty;
    for (int i = 0; i < 500 && empty.isEmpty(); ++i) {
        const QString name = QString("Empty%1").arg(i);
        QDir().mkpath(source(name));
        if (files::ListSubfolders(source()).value(0) == name)
            empty = name;
        else
            QDir(source(name)).removeRecursively();
    }
    ASSERT_FALSE(empty.isEmpty());
    WriteBytes(source(empty + "/readme.txt"), "no schematic");

    QPointer<AggSchemi> w = OpenAggSchemi();
    EXPECT_TRUE(QFileInfo(target()).isDir()) << "made at load";
    EXPECT_EQ(w->NomeFileS->toPlainText(), target());
    EXPECT_EQ(w->Labsalva[0]->text(), "Diagram updating from ");
    EXPECT_EQ(w->windowTitle(), "Aggiornamento schemi");
    EXPECT_FALSE(w->isModal());

    // The first subfolder, without PDF files, is passed over.
    EXPECT_EQ(update(*w), "Successful diagram updating!");
    EXPECT_EQ(Tree(target()), (QStringList{"Fiat", "Fiat/PANDA.PDF", "Fiat/punto.pdf", "Lancia", "Lancia/y.Pdf"}));
    EXPECT_EQ(ReadBytes(target("Fiat/punto.pdf")), "punto");
    EXPECT_EQ(ReadBytes(target("Lancia/y.Pdf")), "y");
    EXPECT_TRUE(listFiles(env.folder()).filter("elenco", Qt::CaseInsensitive).isEmpty()) << "no list file left";
    EXPECT_TRUE(boxes.isEmpty());

    // Another target, typed with a trailing separator.
    QTemporaryDir other;
    EXPECT_EQ(update(*w, other.path() + "/"), "Successful diagram updating!");
    EXPECT_EQ(ReadBytes(other.path() + "/Lancia/y.Pdf"), "y");
    w->Esci->click();
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));
}

TEST_F(Schematics, NothingCopiedEndsInterrupted)
{
    WriteBytes(source("root.pdf"), "root");
    QDir().mkpath(source("Empty"));
    AggSchemi w;
    EXPECT_EQ(update(w), "Diagram updating: interrupted!");
    EXPECT_TRUE(Tree(target()).isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Schematics, ACancelledCopyEndsTheUpdate)
{
    WriteBytes(source("Fiat/a.pdf"), "a");
    WriteBytes(source("Fiat/b.pdf"), "b");
    WriteBytes(source("Lancia/c.pdf"), "c");
    // The disk fills at the second file copied, whichever it is.
    QString first;
    files::SetFaultInjector([&first](const char* step, const QString& path) {
        if (qstrcmp(step, "write") != 0 || !path.endsWith(".pdf"))
            return 0;
        if (first.isEmpty())
            first = path;
        return path == first ? 0 : ENOSPC;
    });
    answer = AnswerCancel;
    AggSchemi w;
    EXPECT_EQ(update(w), "Diagram updating: interrupted!");
    // The file that was not copied, named where it was to go, and the full disk.
    ASSERT_EQ(boxes.size(), 1);
    const QStringList box = boxes[0].split('\n');
    ASSERT_EQ(box.size(), 3) << boxes[0].toStdString();
    EXPECT_EQ(box[0], "This file could not be copied:");
    // The path fitted to the box: its start and the file's name whole.
    const QString folder = QDir::toNativeSeparators(target() + "/");
    const qsizetype gap = box[1].indexOf(QChar(0x2026));
    EXPECT_TRUE((gap < 0 ? box[1].startsWith(folder) : gap > 0 && folder.startsWith(box[1].left(gap)))
                && box[1].endsWith(".pdf"))
        << box[1].toStdString();
    EXPECT_EQ(box[2], "Full disk : replace the disk/21");
    const QStringList copied = Tree(target()).filter(".pdf");
    ASSERT_EQ(copied.size(), 1) << "the copy made before stays";
    EXPECT_TRUE(first.endsWith(copied[0]));
    EXPECT_TRUE(listFiles(env.folder()).filter("ELENCO", Qt::CaseInsensitive).isEmpty());

    // Retry goes on after the failure.
    int failures = 1;
    files::SetFaultInjector([&failures](const char* step, const QString&) {
        return qstrcmp(step, "write") == 0 && failures-- > 0 ? ENOSPC : 0;
    });
    answer = AnswerRetry;
    EXPECT_EQ(update(w), "Successful diagram updating!");
    EXPECT_EQ(Tree(target()).filter(".pdf").size(), 3);
    files::SetFaultInjector({});
}

TEST_F(Schematics, AListThatCannotBeWrittenIsPutToTheTechnician)
{
    WriteBytes(source("Fiat/a.pdf"), "a");
    // The program's folder is full: the list of folders cannot be written.
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path.contains("ELENCO", Qt::CaseInsensitive) ? ENOSPC : 0;
    });
    answer = AnswerCancel;
    AggSchemi w;
    EXPECT_EQ(update(w), "Diagram updating: interrupted!");
    // The list's file and the full disk, the path fitted to the box.
    ASSERT_EQ(boxes.size(), 1);
    ASSERT_TRUE(boxes[0].endsWith("/21")) << boxes[0].toStdString();
    expectNamesFile(BoxRoom(), boxes[0].chopped(3), "The list of the diagrams to copy could not be written!", env.path("ELENCO.TXT"),
                    files::kDiskFull);
    EXPECT_TRUE(Tree(target()).filter(".pdf").isEmpty()) << "nothing copied without its list";
    EXPECT_TRUE(listFiles(env.folder()).filter("ELENCO", Qt::CaseInsensitive).isEmpty());
    files::SetFaultInjector({});
}

TEST_F(Schematics, EveryNameIsCopiedAndAMediumPulledMidwayIsNoSuccess)
{
    // Names no single-byte code page holds.
    WriteBytes(source(QString::fromUtf8("Škoda Ω/Łódź ș č.pdf")), "skoda");
    WriteBytes(source(QString::fromUtf8("Škoda Ω/plain.pdf")), "plain");
    AggSchemi w;
    EXPECT_EQ(update(w), "Successful diagram updating!");
    EXPECT_EQ(ReadBytes(target(QString::fromUtf8("Škoda Ω/Łódź ș č.pdf"))), "skoda");
    EXPECT_EQ(ReadBytes(target(QString::fromUtf8("Škoda Ω/plain.pdf"))), "plain");

    // Files gone from the medium once the first one is copied: no box for
    // them, but no success either.
    WriteBytes(source("Fiat/a.pdf"), "a");
    WriteBytes(source("Fiat/b.pdf"), "b");
    bool pulled = false;
    files::SetFaultInjector([&](const char* step, const QString& path) {
        if (qstrcmp(step, "rename") == 0 && path.endsWith(".pdf") && !pulled) {
            pulled = true;
            for (const char* f : {"Fiat/a.pdf", "Fiat/b.pdf", "Škoda Ω/plain.pdf"})
                QFile::remove(source(QString::fromUtf8(f)));
        }
        return 0;
    });
    EXPECT_EQ(update(w), "Diagram updating: interrupted!");
    EXPECT_TRUE(pulled);
    EXPECT_TRUE(boxes.isEmpty());

    // The whole medium gone: the copy asks, Cancel ends the update.
    pulled = false;
    WriteBytes(source("Fiat/a.pdf"), "a");
    WriteBytes(source("Fiat/b.pdf"), "b");
    files::SetFaultInjector([&](const char* step, const QString& path) {
        if (qstrcmp(step, "rename") == 0 && path.contains("/Fiat/") && !pulled) {
            pulled = true;
            QDir(volume.path() + "/schemi").removeRecursively();
        }
        return 0;
    });
    answer = AnswerCancel;
    EXPECT_EQ(update(w), "Diagram updating: interrupted!");
    EXPECT_EQ(boxes, QStringList{"Impossible to find the file : verify the disk/21"});
    files::SetFaultInjector({});
}

TEST_F(Schematics, ABlankTargetAndAMissingSource)
{
    WriteBytes(source("Fiat/a.pdf"), "a");
    AggSchemi w;
    w.show();
    QApplication::setActiveWindow(&w);

    int beeps = BeepCount();
    EXPECT_EQ(update(w, "   "), "Diagram updating: interrupted!");
    EXPECT_EQ(BeepCount(), beeps + 2);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), w.Directory);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(Tree(target()).isEmpty());

    // A volume without the schematics folder.
    QTemporaryDir bare;
    w.DiscoOr->SetDrive(bare.path());
    w.NomeFileS->setPlainText(target());
    beeps = BeepCount();
    w.Salva->click();
    EXPECT_EQ(boxes, QStringList{"Unfound original directory!/16"});
    EXPECT_EQ(w.Segnalazione->text(), "Diagram updating: interrupted!");
    EXPECT_EQ(BeepCount(), beeps + 2);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());

    // F1 updates, Esc closes, each without modifiers only.
    w.DiscoOr->SetDrive(volume.path());
    QTest::keyClick(keyTarget(&w), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(Tree(target()).isEmpty());
    QTest::keyClick(keyTarget(&w), Qt::Key_F1);
    EXPECT_EQ(ReadBytes(target("Fiat/a.pdf")), "a");
    QTest::keyClick(keyTarget(&w), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_NE(FindWindow<AggSchemi>(), nullptr);
}

TEST_F(Schematics, TheViewerListsThePdfFilesAndHandsOneOver)
{
    Tavo main;
    QList<QUrl> opened;
    bool accept = true;
    SetSchematicOpener([&](const QUrl& url) {
        opened << url;
        return accept;
    });
    QTemporaryDir folder;
    for (const char* name : {"b.PDF", "a.pdf", "c.Pdf", "d.txt", ".hidden.pdf"})
        WriteBytes(folder.path() + "/" + name, "x");
    QDir().mkpath(folder.path() + "/e.pdf");
    WriteBytes(env.path("program.pdf"), "x");

    QPointer<Consulto> w = OpenConsulto();
    EXPECT_FALSE(main.isEnabled()) << "the main window waits";
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->LabSchema->text(), "Diagram consultation");
    EXPECT_EQ(w->NomeSchema->count(), 1) << "the program folder's PDF files at load";
    ASSERT_TRUE(w->Directory->SetPath(folder.path()));
    QStringList names;
    for (int i = 0; i < w->NomeSchema->count(); ++i)
        names << w->NomeSchema->item(i)->text();
    EXPECT_EQ(names, (QStringList{"a.pdf", "b.PDF", "c.Pdf"}));

    // Nothing chosen: 498, the focus to the file list.
    w->Consult->setFocus();
    w->Consult->click();
    Settle();
    EXPECT_EQ(boxes, QStringList{"Electric diagram: unfound or not selected!/16"});
    EXPECT_EQ(QApplication::focusWidget(), w->NomeSchema);

    // A file gone meanwhile: 498 again, the focus stays.
    boxes.clear();
    w->NomeSchema->setCurrentRow(0);
    QFile::remove(folder.path() + "/a.pdf");
    w->Consult->setFocus();
    w->Consult->click();
    Settle();
    EXPECT_EQ(boxes, QStringList{"Electric diagram: unfound or not selected!/16"});
    EXPECT_EQ(QApplication::focusWidget(), w->Consult);
    EXPECT_TRUE(opened.isEmpty());

    // A chosen file: its URL to the viewer; the data time-out as it was.
    boxes.clear();
    w->NomeSchema->setCurrentRow(2);
    w->Consult->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder.path() + "/c.Pdf")});
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    Timers().TimeOutDati.setEnabled(false);
    w->Consult->click();
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
    Timers().TimeOutDati.setEnabled(true);

    // The viewer refuses: 497.
    accept = false;
    w->Consult->click();
    EXPECT_EQ(boxes, QStringList{Txt(497) + "/16"});

    // F1 does nothing; Esc closes and gives the main window back.
    opened.clear();
    boxes.clear();
    QTest::keyClick(keyTarget(w), Qt::Key_F1);
    QTest::keyClick(keyTarget(w), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(opened.isEmpty() && boxes.isEmpty());
    EXPECT_FALSE(main.isEnabled());
    QTest::keyClick(keyTarget(w), Qt::Key_Escape);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));

    // The schematics use no ECU: closing the side windows (a link loss)
    // leaves them open. Closing every window (quitting) gives the main
    // window back too.
    w = OpenConsulto();
    QPointer<AggSchemi> update = OpenAggSchemi();
    EXPECT_FALSE(main.isEnabled());
    CloseSideWindows();
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(w && w->isVisible() && update && update->isVisible());
    CloseWindowsExceptMain();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(WaitFor([&] { return w.isNull() && update.isNull(); }, 2000));
}

} // namespace TAVO_TEST_FILE
} // namespace
