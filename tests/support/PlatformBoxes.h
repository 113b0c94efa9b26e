// Answers the platform's message boxes (the serial-port error) that open
// while an instance lives, recording "title|text" of each.
#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class PlatformBoxes {
public:
    PlatformBoxes()
    {
        ++count();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible() && box->objectName() == "PlatformMessage") {
                    texts << box->windowTitle() + "|" + box->text();
                    details << box->informativeText();
                    box->accept();
                }
            }
        });
        timer_.start(10);
    }
    ~PlatformBoxes() { --count(); }
    QStringList texts;
    QStringList details; // the text under each box's text
    // How many live: while none does, a platform box fails the running test.
    static int alive() { return count(); }

private:
    static int& count()
    {
        static int n = 0;
        return n;
    }
    QTimer timer_;
};
