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
    QStringList texts;
    QStringList details; // the text under each box's text

private:
    QTimer timer_;
};
