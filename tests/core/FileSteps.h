// A run stopped at a step of the file layer, as a power cut or a kill would
// stop the program: `action` runs in a child process (a fork of the test)
// that kills itself just before that step.
#pragma once
#include "platform/Files.h"

#include <QString>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

enum class StepRun { Killed, Finished, Failed };

// Stopped at the first step that `stopHere` takes (the step's name and the
// path its test seam is asked about).
inline StepRun RunStoppedAt(const std::function<bool(const char* step, const QString& path)>& stopHere,
                            const std::function<void()>& action)
{
    const pid_t child = ::fork();
    if (child < 0)
        return StepRun::Failed;
    if (child == 0) {
        files::SetFaultInjector([&stopHere](const char* step, const QString& path) {
            if (stopHere(step, path))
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

// Stopped at the file layer's step number `step` (1 for the first; every
// step its test seam is asked about counts).
inline StepRun RunStoppedAtFileStep(int step, const std::function<void()>& action)
{
    int steps = 0;
    return RunStoppedAt([&steps, step](const char*, const QString&) { return ++steps == step; }, action);
}
