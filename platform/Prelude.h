// The Qt and standard headers that nearly every file of the program uses.
// The build puts this file ahead of every file that uses the program's
// library (its own files, the program, the tests, the tools and the fuzz
// targets): precompiled with clang, as a plain forced include with other
// compilers. So every build compiles the same text, and a build with the
// precompiled header can hide no missing include: an include beyond these
// that a file lacks fails to build everywhere.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>
