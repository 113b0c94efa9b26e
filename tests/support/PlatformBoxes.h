// Answers the platform's message boxes (the serial-port error) that open
// while an instance lives, recording "title|text" of each: the dialog
// watcher of the tests (support/TestEnv.h) closes each with OK in its place.
#pragma once
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <vector>

class PlatformBoxes {
public:
    PlatformBoxes() { live().push_back(this); }
    ~PlatformBoxes() { live().erase(std::find(live().begin(), live().end(), this)); }
    PlatformBoxes(const PlatformBoxes&) = delete;
    PlatformBoxes& operator=(const PlatformBoxes&) = delete;

    QStringList texts;
    QStringList details; // the text under each box's text

    // The newest instance alive; while none lives, a platform box fails the
    // running test.
    static PlatformBoxes* current() { return live().empty() ? nullptr : live().back(); }
    void take(const QMessageBox& box)
    {
        texts << box.windowTitle() + "|" + box.text();
        details << box.informativeText();
    }

private:
    static std::vector<PlatformBoxes*>& live()
    {
        static std::vector<PlatformBoxes*> instances;
        return instances;
    }
};
