// A paint device that records what a printer document draws on it: each
// text with its top-left corner in twips and its boldness, each line and
// each page break. It is an A4 sheet at 1440 dots to the inch, so device
// units are twips. It can be told to fail at a text, once.
#pragma once
#include "platform/Printer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QTextItem>
#include <vector>

struct Drawn {
    enum Kind { Text, Line, PageBreak } kind = Text;
    QString text;
    double x = 0, y = 0, x2 = 0, y2 = 0; // a text's top-left corner; a line's ends
    bool bold = false;
};

class RecordingPrinter : public QPaintDevice {
public:
    RecordingPrinter() : engine_(this) {}
    ~RecordingPrinter() override = default;

    std::vector<Drawn> log;
    // The device fails when asked to print this text (once).
    QString failAt;

    PrintDeviceHooks hooks()
    {
        return {[this] {
                    Drawn pageBreak;
                    pageBreak.kind = Drawn::PageBreak;
                    log.push_back(pageBreak);
                    return true;
                },
                [this] {
                    const bool failed = failed_;
                    failed_ = false;
                    return failed;
                }};
    }

    // The pages as drawn: the log split at the page breaks.
    std::vector<std::vector<Drawn>> pages() const
    {
        std::vector<std::vector<Drawn>> out(1);
        for (const Drawn& d : log) {
            if (d.kind == Drawn::PageBreak)
                out.emplace_back();
            else
                out.back().push_back(d);
        }
        if (log.empty())
            out.clear();
        return out;
    }

    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 11906;
        case PdmHeight: return 16838;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 1440;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(RecordingPrinter* device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            if (!device_->failAt.isEmpty() && item.text() == device_->failAt) {
                device_->failAt.clear();
                device_->failed_ = true;
                return;
            }
            const QFontMetricsF metrics(item.font(), device_);
            Drawn d;
            d.text = item.text();
            d.x = p.x();
            d.y = p.y() - metrics.ascent();
            d.bold = item.font().bold();
            device_->log.push_back(d);
        }
        void drawLines(const QLineF* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                device_->log.push_back({Drawn::Line, {}, lines[i].x1(), lines[i].y1(), lines[i].x2(), lines[i].y2()});
        }
        void drawLines(const QLine* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                device_->log.push_back({Drawn::Line, {}, double(lines[i].x1()), double(lines[i].y1()),
                                        double(lines[i].x2()), double(lines[i].y2())});
        }

    private:
        RecordingPrinter* device_;
    };

    Engine engine_;
    bool failed_ = false;
};
