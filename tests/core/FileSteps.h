// A run stopped at a step of the file layer, as a power cut or a kill would
// stop the program: `action` runs in a child process (a fork of the test)
// that kills itself just before that step. And what a kill at each step
// leaves, found in one run (CopiesAtFileSteps).
#pragma once
#include "core/SharedApp.h"
#include "platform/Files.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

enum class StepRun { Killed, Finished, Failed };

// The threads of this process.
inline int ThreadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Their names, for a test that finds some left.
inline std::string ThreadNames()
{
    std::string names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly))
            names += " " + comm.readAll().trimmed().toStdString();
    }
    return names;
}

// A call of the database layer (platform/Dao.h) to the seam.
inline bool IsDatabaseStep(const char* step)
{
    return qstrncmp(step, "db-", 3) == 0;
}

// `action` run in a child process (a fork of the test), `setUp` first;
// killed when a SIGKILL ended it.
inline StepRun RunInChild(const std::function<void()>& setUp, const std::function<void()>& action)
{
    // The child has no thread but the one that forks: a pool that kept
    // threads (the drawing of a scaled picture runs on them) would wait
    // there for threads that do not exist, and a lock another thread held
    // at the fork (the memory allocator's) would never be given back. So
    // the fork waits until this is the process's only thread (a thread that
    // has finished its work may take a while to end on a loaded machine).
    EXPECT_TRUE(WaitFor(
        [] {
            QThreadPool::globalInstance()->waitForDone();
            return ThreadCount() == 1;
        },
        30000))
        << "threads left before the fork:" << ThreadNames();
    const pid_t child = ::fork();
    if (child < 0)
        return StepRun::Failed;
    if (child == 0) {
        setUp();
        action();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return StepRun::Failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return StepRun::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? StepRun::Finished : StepRun::Failed;
}

// Stopped at the first step that `stopHere` takes (the step's name and the
// path its test seam is asked about).
inline StepRun RunStoppedAt(const std::function<bool(const char* step, const QString& path)>& stopHere,
                            const std::function<void()>& action)
{
    return RunInChild(
        [&stopHere] {
            files::SetFaultInjector([&stopHere](const char* step, const QString& path) {
                if (stopHere(step, path))
                    ::raise(SIGKILL);
                return 0;
            });
        },
        action);
}

// Stopped in the middle of a write: no file of the child may grow past
// `bytes`, and the write that would is where it is killed, wherever that
// falls between the file layer's steps.
inline StepRun RunKilledInAWrite(long long bytes, const std::function<void()>& action)
{
    return RunInChild(
        [bytes] {
            std::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
            rlimit lim{};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = static_cast<rlim_t>(bytes);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        },
        action);
}

// Stopped at the file layer's step number `step` (1 for the first; every
// step its test seam is asked about counts, the database's own file calls
// only with `databaseSteps`).
inline StepRun RunStoppedAtFileStep(int step, const std::function<void()>& action, bool databaseSteps = false)
{
    int steps = 0;
    return RunStoppedAt(
        [&steps, step, databaseSteps](const char* name, const QString&) {
            return (databaseSteps || !IsDatabaseStep(name)) && ++steps == step;
        },
        action);
}

// ---------------------------------------------------------------- step tables

// One file step as the seam was asked about it.
struct FileStep {
    QString step;
    QString path;
    std::string Name() const { return (step + " " + QFileInfo(path).fileName()).toStdString(); }
};

// Every file step of `action`, in order (the database's own calls among
// them).
inline std::vector<FileStep> RecordFileSteps(const std::function<void()>& action)
{
    std::vector<FileStep> steps;
    files::SetFaultInjector([&steps](const char* step, const QString& path) {
        steps.push_back({QString::fromLatin1(step), path});
        return 0;
    });
    action();
    files::SetFaultInjector({});
    return steps;
}

// The index (0 for the first) of the first step from which a writer's
// table runs: its first database step, the card's commit.
inline size_t FirstDatabaseStep(const std::vector<FileStep>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].step.startsWith("db-"))
            return i;
    return steps.size();
}

// Copy the files and folders under `from` into `to` (links are passed over).
inline void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            continue;
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir())
            CopyTree(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

// The program folder of a stopped-store run as the writer finds it: `empty`
// copied afresh as `run`, the program pointed at it.
inline QString FreshRun(const QString& empty, const QString& run)
{
    QDir(run).removeRecursively();
    CopyTree(empty, run);
    SharedApp::AppFolder = run;
    return run;
}

// The run over: no file step fails any more, and the program is back at the
// test's own folder.
inline void EndRun(const QString& folder)
{
    files::SetFaultInjector({});
    SharedApp::AppFolder = folder;
}

// What a kill just before each file step of `action` from its step number
// `first` on (0 for the first) leaves on the disk under `folder`, found in
// one run instead of a process killed per step: just before each of those
// steps the seam copies `folder` as it stands into a folder of its own.
// That copy is what a kill there leaves: everything the program wrote
// before is on the disk (in the system's cache, which a killed process does
// not take with it), nothing after; a database's journal is left hot as it
// was. The last copy is made once `action` has ended.
struct StepCopy {
    FileStep step; // empty for the copy made at the end
    std::unique_ptr<QTemporaryDir> folder;
    QString Path() const { return folder->path(); }
};
inline std::vector<StepCopy> CopiesAtFileSteps(const QString& folder, size_t first,
                                               const std::function<void()>& action)
{
    std::vector<StepCopy> copies;
    auto copy = [&copies, &folder](FileStep step) {
        StepCopy c{std::move(step), std::make_unique<QTemporaryDir>()};
        CopyTree(folder, c.Path());
        copies.push_back(std::move(c));
    };
    size_t n = 0;
    files::SetFaultInjector([&](const char* step, const QString& path) {
        if (n++ >= first)
            copy({QString::fromLatin1(step), path});
        return 0;
    });
    action();
    files::SetFaultInjector({});
    copy({});
    return copies;
}

// The fault `err` at step number `at` of what runs next (0 for the first),
// every step counted.
inline void FailFileStep(size_t at, int err)
{
    auto n = std::make_shared<size_t>(0);
    files::SetFaultInjector([n, at, err](const char*, const QString&) { return (*n)++ == at ? err : 0; });
}

// The file error number (platform/Files.h) a fault of `err` is told as.
inline int ToldAs(int err)
{
    return files::ErrorNumber(err, QString());
}
