// The stopped and failing stores of a card with its file, one table per
// writer (the EEPROM save, the recording card, the offline save-as, the
// restores, the delete windows: a deletion is a change to no card and no
// file): a kill at each file call from the card's first database step
// on, followed by a start, and each of those calls failing, must leave the
// card as it was with its file as it was, or the new card with its new
// file, and the technician told which. A writer gives how to run it and how
// to read what a program folder holds; the checks are these.
#pragma once
#include "FileSteps.h"
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

// What a program folder holds of a writer's change.
enum class CardHeld {
    Old,   // the card as it was with its file as it was (none and none for a new card)
    New,   // the new card with its new file
    Mixed, // anything else: a card beside another change's file, a card
           // without its file, a file without its card, a file left beside
};

inline void PrintTo(CardHeld h, std::ostream* os)
{
    *os << (h == CardHeld::Old ? "old" : h == CardHeld::New ? "new" : "mixed");
}

// A writer's table runs twice: for a new vehicle's card, and over the
// card of a vehicle already in the archive (the parameter true).
inline std::string NewOrOver(const ::testing::TestParamInfo<bool>& p)
{
    return p.param ? "Over" : "New";
}

// The files under `folder` whose names begin with a dot, as paths under
// it: what a stopped or failed write left beside its target.
inline QStringList HiddenFilesIn(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next(), it.fileName().startsWith('.'))
            out << QDir(folder).relativeFilePath(it.filePath());
    return out;
}

// What a program folder holds, its cards and file already told in `why`:
// the new change or the old state as the writer's checks found them, and
// mixed whatever they found when files were `left` beside (added to `why`).
inline CardHeld HeldAs(bool asNew, bool asOld, const QStringList& left, std::string& why)
{
    if (!left.isEmpty()) {
        why += ", left: " + left.join(", ").toStdString();
        return CardHeld::Mixed;
    }
    return asNew ? CardHeld::New : asOld ? CardHeld::Old : CardHeld::Mixed;
}

struct CardWriter {
    // The program folder as the writer finds it, S.AppFolder on it: its path.
    std::function<QString()> fresh;
    // The store as the technician makes it; what he is told at its end.
    std::function<QString()> store;
    // What the program folder `folder` holds; a mismatch described in `why`.
    std::function<CardHeld(const QString& folder, std::string& why)> held;
    // What a store told when it ended with `held` after the fault `err` at
    // `step`, checked.
    std::function<void(const QString& told, CardHeld held, int err, const FileStep& step)> expectTold;
};

inline CardHeld ExpectHeldNotMixed(const CardWriter& w, const QString& folder)
{
    std::string why;
    const CardHeld h = w.held(folder, why);
    EXPECT_NE(h, CardHeld::Mixed) << why;
    return h;
}

// Killed just before each file call from the card's first database step
// on, then started: the old card with its old file or the new one with its
// new file; the new one at the end, and already before it (a stop after
// the commit).
inline void ExpectEachKillThenStartOldOrNew(const CardWriter& w)
{
    w.fresh();
    const std::vector<FileStep> steps = RecordFileSteps([&w] { w.store(); });
    const size_t first = FirstDatabaseStep(steps);
    ASSERT_LT(first, steps.size());
    const QString run = w.fresh();
    const std::vector<StepCopy> copies = CopiesAtFileSteps(run, first, [&w] { w.store(); });
    ASSERT_EQ(copies.size(), steps.size() - first + 1);
    int fresh = 0;
    for (const StepCopy& c : copies) {
        SCOPED_TRACE(c.step.step.isEmpty() ? std::string("at the end") : "killed before " + c.step.Name());
        TidyProgramFolder(c.Path());
        fresh += ExpectHeldNotMixed(w, c.Path()) == CardHeld::New ? 1 : 0;
    }
    EXPECT_GT(fresh, 1) << "stops after the commit leave the new card";
    std::string why;
    EXPECT_EQ(w.held(copies.back().Path(), why), CardHeld::New) << why;
}

// Each of those file calls failing, a full disk and an I/O error by turns:
// old or new, told as it is held, and the next start keeps it.
inline void ExpectEachFailureToldAsHeld(const CardWriter& w)
{
    w.fresh();
    const std::vector<FileStep> steps = RecordFileSteps([&w] { w.store(); });
    const size_t first = FirstDatabaseStep(steps);
    ASSERT_LT(first, steps.size());
    int fresh = 0;
    for (size_t at = first; at < steps.size(); ++at) {
        const int err = (at - first) % 2 ? EIO : ENOSPC;
        SCOPED_TRACE(steps[at].Name() + (err == ENOSPC ? ", full disk" : ", I/O error"));
        const QString run = w.fresh();
        FailFileStep(at, err);
        const QString told = w.store();
        files::SetFaultInjector({});
        const CardHeld held = ExpectHeldNotMixed(w, run);
        fresh += held == CardHeld::New ? 1 : 0;
        w.expectTold(told, held, err, steps[at]);
        TidyProgramFolder(run);
        std::string why;
        EXPECT_EQ(w.held(run, why), held) << "the next start keeps what was told; " << why;
    }
    EXPECT_GT(fresh, 0);
    EXPECT_LT(fresh, int(steps.size() - first));
}

// From now on the file call `fileStep` on `file` fails as on a disk gone
// read-only, and so does every database call after it; the flag tells
// whether it came.
inline std::shared_ptr<bool> FailFileThenDatabase(const QString& file, const char* fileStep = "rename")
{
    auto failed = std::make_shared<bool>(false);
    files::SetFaultInjector([file, failed, fileStep](const char* step, const QString& path) {
        if (qstrcmp(step, fileStep) == 0 && path == file)
            return *failed = true, EROFS;
        return *failed && IsDatabaseStep(step) ? EROFS : 0;
    });
    return failed;
}

// The file put in place after the commit fails (a delete's file removed:
// `fileStep` "remove"), and so does every database write after it (a stick
// pulled, a disk gone read-only): what the archive holds is told
// (`expectTold`, with the program folder), and the next start makes it
// whole: the new card with its new file (for a delete, neither). `target`
// is the card's file under the program folder.
inline void ExpectFailedPutBackToldAsHeld(const CardWriter& w, const QString& target,
                                          const std::function<void(const QString& told, const QString& run)>& expectTold,
                                          const char* fileStep = "rename")
{
    const QString run = w.fresh();
    const auto renamed = FailFileThenDatabase(run + "/" + target, fileStep);
    const QString told = w.store();
    files::SetFaultInjector({});
    EXPECT_TRUE(*renamed) << "the file was never put in place";
    expectTold(told, run);
    TidyProgramFolder(run);
    std::string why;
    EXPECT_EQ(w.held(run, why), CardHeld::New) << why;
}
