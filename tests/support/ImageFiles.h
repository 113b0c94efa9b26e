// The EEPROM viewer's file dialog answered as the technician answers it:
// each time it comes, the next name of a list the test gives, so that a
// program that asks once more than the test expects (a name asked for anew
// after a question the test did not answer) gets no name and stops, and the
// test fails there instead of answering the same name for ever.
#pragma once
#include "memview/ImageFileDialog.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// The dialog answers `names` in turn; asked once more, it fails the running
// test and is cancelled.
inline void AnswerImageFiles(const QStringList& names)
{
    auto left = std::make_shared<QStringList>(names);
    SetImageFileChooser([left](bool save) {
        if (left->isEmpty()) {
            ADD_FAILURE() << "the image file dialog came once more than expected (" << (save ? "save" : "open")
                          << "): cancelled";
            return QString();
        }
        return left->takeFirst();
    });
}
