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

// Run `action` on the next turn of the event loop (for answering modal
// windows that a test opens).
void Later(std::function<void()> action, int delayMs = 0);

// Process pending events for about `ms` milliseconds.
void Pump(int ms);

// Run the event loop until `done` holds or `ms` milliseconds have passed;
// the last answer of `done`.
bool WaitFor(const std::function<bool()>& done, int ms);
