// Test helpers: a fresh program folder and shared state for each test.
#pragma once
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Gives the test its own AppFolder (a temporary folder), puts the shared
// state back to its start values and the edition to `edition`.
class TestEnv {
public:
    explicit TestEnv(const QString& edition = QString());
    ~TestEnv();
    QString folder() const;
    QString path(const QString& relative) const;
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// A program box (ShowMessage) that no answer of the test expects fails the
// running test at once with its title and text, and answers as a box closed
// without a button (Cancel, No, Abort; OK for a lone OK), so that the test
// goes on and ends instead of waiting for a click. The tests' main sets it
// before every test and TestEnv again after resetting the program; a test
// that answers boxes sets its own answerer, and one that drives the real box
// with its buttons puts that back with SetMessageAnswerer({}).
void FailUnexpectedBoxes();

// A text looked up by an id that no block holds, or an empty one, fails the
// running test where it is looked up: a check that reads a text gone from
// the table would otherwise match nothing, or everything, in silence. The
// tests' main sets it once; a test that asks for ids it knows may be
// missing (the table's own tests) keeps a MissingTextsAsked alive meanwhile.
void FailMissingTexts();
class MissingTextsAsked {
public:
    MissingTextsAsked();
    ~MissingTextsAsked();
    MissingTextsAsked(const MissingTextsAsked&) = delete;
    MissingTextsAsked& operator=(const MissingTextsAsked&) = delete;
};

// A file or print dialog, or the platform's own message box, that the test
// does not expect fails the running test at once with its title and is
// answered as cancelled without being shown, as an unexpected program box
// is. The tests' main sets it once (every dialog of the program is run by
// RunDialog, platform/System.h). A test that drives real file or print
// dialogs keeps an ExpectDialogs alive meanwhile; one that expects platform
// boxes a PlatformBoxes (support/PlatformBoxes.h), which answers them.
void WatchDialogs();

class ExpectDialogs {
public:
    ExpectDialogs();
    ~ExpectDialogs();
    ExpectDialogs(const ExpectDialogs&) = delete;
    ExpectDialogs& operator=(const ExpectDialogs&) = delete;
};

// Run `action` on the next turn of the event loop (for answering modal
// windows that a test opens).
void Later(std::function<void()> action, int delayMs = 0);

// Run the event loop for `ms` milliseconds, asleep while no event comes.
void Pump(int ms);

// Let the program take every event already waiting (deferred calls and
// deletions, layouts, focus changes, and what those post in turn), without
// letting any time pass for its timers: what a test checks afterwards is
// what stays when nothing more happens. A timer whose work a test needs
// fires by the test's hand (AppTimer::fire).
void Settle();

// Run the event loop until `done` holds or `ms` milliseconds have passed;
// the last answer of `done`. It is asked again after every event and at
// least every 10 ms, and the test sleeps in between.
bool WaitFor(const std::function<bool()>& done, int ms);
