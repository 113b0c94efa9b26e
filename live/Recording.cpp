/*
 * Turns the buffered live-data samples into semicolon-separated Windows-1252 lines and appends
 * them to the recording's .DAT file. FlushRecording puts the names and units header lines first
 * when the file does not yet exist, then every sample up to RecordingIndex, all in one append. A
 * failed append clears RecordingPath, stops the recording through MainServices and tells the
 * technician, either at once or later from the event loop.
 */
#include "live/Recording.h"

#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Windows.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QTimer>

SHARED_STATE(SharedApp, SharedLive);

namespace {

// Channel 16 heads the first column of the names and units lines.
constexpr int XChannel = 16; // the sample counter

QByteArray line(const QString& text)
{
    return vb::ToCp1252(text) + "\r\n";
}

void tellFailure(const QString& path, int fileError, FlushReport report)
{
    const QString text = NotWrittenFileText(690, path, fileError);
    if (report == FlushReport::Now) {
        Tell(text, Icon::Stop, 4, 171);
        return;
    }
    // Told outside whatever tick or handler flushed.
    QTimer::singleShot(0, DeferredOwner(), [text] {
        if (!S.MainClosing)
            Tell(text, Icon::Stop, 4, 171);
    });
}

} // namespace

QByteArray RecordingNamesLine()
{
    QString text = vb::FixedLength(S.ChannelTable[XChannel].ChannelName, 8);
    for (int k = 0; k < 16; ++k)
        text += ";" + vb::FixedLength(S.ChannelTable[k].ChannelName, 8) + ";";
    return line(text);
}

QByteArray RecordingUnitsLine()
{
    auto unit = [](int channel, int system) {
        return vb::FixedLength(S.ChannelTable[channel].Units[system].UnitText, 6) + "  ";
    };
    QString text = unit(XChannel, 0);
    // Each channel gives its unit in system 0 and system 1, so this line has 33 unit columns
    // against the 17 names.
    for (int k = 0; k < 16; ++k)
        text += ";" + unit(k, 0) + ";" + unit(k, 1);
    return line(text);
}

QByteArray RecordingSampleLine(const SampleRecord& sample)
{
    QString text = vb::RightAlign(vb::FormatInt(sample.SampleNumber), 8);
    for (int k = 0; k < 16; ++k)
        text += ";" + vb::FixedLength(sample.DisplayText[k], 8) + ";" + vb::FixedLength(sample.RawText[k], 4);
    return line(text);
}

bool FlushRecording(FlushReport report)
{
    if (S.RecordingIndex < 0 || S.RecordingPath.isEmpty())
        return true;
    const QString path = S.RecordingPath;
    // The buffer may hold fewer entries than RecordingIndex says. An empty buffer gives -1, and
    // then only the header lines can be written.
    const int last = std::min(S.RecordingIndex, static_cast<int>(S.RecordingBuffer.size()) - 1);

    QByteArray bytes;
    const QFileInfo file(path);
    if (!(file.exists() && file.isFile()))
        bytes += RecordingNamesLine() + RecordingUnitsLine();
    for (int a = 0; a <= last; ++a)
        bytes += RecordingSampleLine(S.RecordingBuffer[a]);
    // All the lines or none: a write that fails part-way leaves the file at
    // its last whole line.
    const int error = files::AppendFile(path, bytes);
    // Reset whether or not the write succeeded, so the same samples are never appended twice.
    S.RecordingIndex = -1;
    if (error == 0)
        return true;

    // The samples are lost: say so, and stop recording rather than go on
    // collecting into a file that cannot be written.
    S.RecordingPath.clear();
    if (MainServices().StopRecording)
        MainServices().StopRecording();
    tellFailure(path, error, report);
    return false;
}

QString RecordingFilePath(const QString& make, const QString& model, const QString& file)
{
    return PathUnder(S.AppFolder, {"ARCHIVI", "DIR_DATI", make, model, file + ".DAT"});
}
