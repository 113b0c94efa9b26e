#include "live/History.h"

#include "core/SharedApp.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "live/Grafici.h"
#include "live/PlotBox.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

SHARED_STATE(SharedApp, SharedLive);

namespace {

constexpr int XChannel = 16;
constexpr int FieldWidth = 8;
const char* const DisplayFile = "DATI_GRAF.GRF";
const char* const RawFile = "DATI_GRAFU.GRF";

// The file under its own name when it is there (one look-up on every flush
// and replay), else under any spelling of it, else the name to create.
QString historyPath(const char* name)
{
    const QString exact = S.AppFolder + QLatin1Char('/') + QLatin1String(name);
    if (QFileInfo::exists(exact))
        return exact;
    return ResolveCaseInsensitive(S.AppFolder, QString::fromLatin1(name));
}

// A text right-aligned in 8 bytes of the file's code page.
QByteArray field(const QString& text)
{
    // Nearly every text is a few ASCII characters, the same in the code
    // page: the blanks, then its characters, with no text made on the way
    // (two fields a channel for every sample written).
    if (text.size() <= FieldWidth &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QByteArray bytes(FieldWidth - text.size(), ' ');
        bytes.reserve(FieldWidth);
        for (QChar c : text)
            bytes += char(c.unicode());
        return bytes;
    }
    QByteArray bytes = vb::ToCp1252(vb::RightAlign(text, FieldWidth));
    if (bytes.size() > FieldWidth)
        bytes = bytes.right(FieldWidth);
    else if (bytes.size() < FieldWidth)
        bytes.prepend(QByteArray(FieldWidth - bytes.size(), ' '));
    return bytes;
}

// Appends one batch to each file. When either write fails, both files are
// taken back to their former length (a file the batch created is removed),
// so that record n of one file and of the other still describe one sample.
bool appendBoth(const QByteArray& display, const QByteArray& raw)
{
    struct Target {
        QFile file;
        const QByteArray* bytes;
        bool existed = false;
        qint64 size = 0;
    };
    Target targets[2] = {{QFile(historyPath(DisplayFile)), &display}, {QFile(historyPath(RawFile)), &raw}};
    bool ok = true;
    for (Target& t : targets) {
        t.existed = t.file.exists();
        if (!t.file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            ok = false;
            break;
        }
        t.size = t.file.size();
    }
    for (Target& t : targets)
        ok = ok && t.file.write(*t.bytes) == t.bytes->size() && t.file.flush();
    if (ok)
        return true;
    for (Target& t : targets) {
        if (!t.file.isOpen())
            continue;
        t.file.close();
        if (t.existed) {
            if (t.file.size() != t.size)
                t.file.resize(t.size);
        }
        else
            t.file.remove();
    }
    return false;
}

// A field of a record that reads as a decimal number, blanks around it
// ignored.
bool fieldValue(const char* record, int index, double& value)
{
    const QString text = QString::fromLatin1(record + index * FieldWidth, FieldWidth);
    if (!vb::IsNumeric(text))
        return false;
    value = vb::Val(text);
    return true;
}

} // namespace

QByteArray GraphLogRecord(const SampleRecord& sample, bool raw)
{
    QByteArray record;
    record.reserve(GraphLogRecordLength);
    record += field(vb::FormatInt(sample.SampleNumber));
    for (int k = 0; k < 16; ++k)
        record += raw ? field(QStringLiteral("    ") + vb::FixedLength(sample.RawText[k], 4))
                      : field(sample.DisplayText[k]);
    record += "\r\n";
    return record;
}

void FlushLogBuffer()
{
    if (S.LogIndex < 0)
        return;
    const int last = std::min(S.LogIndex, static_cast<int>(S.LogBuffer.size()) - 1);
    QByteArray display, raw;
    display.reserve((last + 1) * GraphLogRecordLength);
    raw.reserve((last + 1) * GraphLogRecordLength);
    for (int i = 0; i <= last; ++i) {
        display += GraphLogRecord(S.LogBuffer[static_cast<size_t>(i)], false);
        raw += GraphLogRecord(S.LogBuffer[static_cast<size_t>(i)], true);
    }
    appendBoth(display, raw);
    S.LogIndex = -1;
}

void ReplayLogFile()
{
    if (Grafici* g = LiveDataWindow())
        ReplayLogFile(g->GraficoC);
}

void ReplayLogFile(const std::array<PlotBox*, 4>& plots)
{
    const int u = S.UnitSystem == 0 ? 0 : 1;
    struct Pane {
        PlotBox* plot;
        int channel;
        bool newerNumeric = false; // the newer record's field
        double newerValue = 0;
    };
    std::vector<Pane> panes;
    for (size_t d = 0; d < 4; ++d) {
        const int c = S.PaneChannels[d].Channel;
        if (plots[d] && c >= 0 && c <= 15)
            panes.push_back({plots[d], c});
    }
    if (panes.empty())
        return;

    const QString path = historyPath(u == 0 ? DisplayFile : RawFile);
    if (!PathExists(path, 0))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 count = file.size() / GraphLogRecordLength; // a trailing partial record is never read
    const double offset = S.ScrollOffset;
    const double leftEdge = offset + S.ChannelTable[XChannel].Units[u].AxisLow;

    // Newest first, in blocks read backwards: a redraw costs the time window's
    // width in records, however long the file has grown.
    constexpr qint64 Block = 128;
    int64_t newerNumber = -1;
    QByteArray block;
    for (qint64 r = count; r >= 1;) {
        const qint64 first = std::max<qint64>(1, r - Block + 1);
        const qint64 bytes = (r - first + 1) * GraphLogRecordLength;
        if (!file.seek((first - 1) * GraphLogRecordLength))
            return;
        block = file.read(bytes);
        if (block.size() != bytes)
            return;
        for (qint64 i = r; i >= first; --i) {
            const char* record = block.constData() + (i - first) * GraphLogRecordLength;
            double number = 0;
            const int64_t s = fieldValue(record, 0, number) ? vb::RoundHalfEven(number) : -1;
            for (Pane& p : panes) {
                double y = 0;
                const bool numeric = fieldValue(record, 1 + p.channel, y);
                if (s > 0 && numeric) {
                    const double x = double(s) - offset;
                    if (p.newerNumeric && newerNumber > 0)
                        p.plot->Line(double(newerNumber) - offset, p.newerValue, x, y);
                    else
                        p.plot->PSet(x, y);
                }
                p.newerNumeric = numeric;
                p.newerValue = y;
            }
            // The first record left of the window is drawn, so that the line
            // runs to the window's edge, and ends the replay.
            if (s >= 0 && s < leftEdge)
                return;
            newerNumber = s;
        }
        r = first - 1;
    }
}
