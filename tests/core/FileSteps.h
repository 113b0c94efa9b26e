// A run stopped at a step of the file layer, as a power cut or a kill would
// stop the program: `action` runs in a child process (a fork of the test)
// that kills itself just before the file layer's step number `step` (1 for
// the first; every step its test seam is asked about counts, the database's
// own file calls only with `databaseSteps`).
#pragma once
#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

enum class StepRun { Killed, Finished, Failed };

// A call of the database layer (platform/Dao.h) to the seam.
inline bool IsDatabaseStep(const char* step)
{
    return qstrncmp(step, "db-", 3) == 0;
}

inline StepRun RunStoppedAtFileStep(int step, const std::function<void()>& action, bool databaseSteps = false)
{
    const pid_t child = ::fork();
    if (child < 0)
        return StepRun::Failed;
    if (child == 0) {
        int steps = 0;
        files::SetFaultInjector([&steps, step, databaseSteps](const char* name, const QString&) {
            if ((databaseSteps || !IsDatabaseStep(name)) && ++steps == step)
                ::raise(SIGKILL);
            return 0;
        });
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
