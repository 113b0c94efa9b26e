// The settings window's binding of records to controls: every page as the
// Settings menu opens it, in every edition and for every kind of ECU, has a
// control for every name its records and Enter keys use, each read value
// lands in its record's control, and every control of the page has a size;
// a name that no control has fails loudly.
#include "core/Commands.h"
#include "core/Timers.h"
#include "core/LineSink.h"
#include "core/ParamPage.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedState.h"
#include "core/Windows.h"
#include "ecu/Decoder.h"
#include "settings/Imposta.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {

// The Settings menu's items and the pages they open.
struct Item {
    int item;
    int page;
};
constexpr Item kItems[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 4}, {6, 5}};

class ImpostaBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLineSink([](const QByteArray&) {});
        memory[18] = 20;
        memory[19] = char(230);
        memory[112] = 50; // tank: empty 50, full 200 and levels between
        memory[113] = char(200);
        memory[114] = 57;
        memory[115] = 92;
        memory[116] = 127;
        memory[117] = char(162);
        memory[118] = char(211);
    }
    void TearDown() override { SetLineSink({}); }

    // The image decoded as the connected ECU: -1 no identification, 0 AFTM,
    // 1 S_OEM, 2 OEM.
    void variant(int v)
    {
        memory[256] = v < 0 ? char(0xFF) : 'A';
        const QByteArray code = v == 1 ? "SSSSSSSS" : v == 2 ? "MNPQR42H" : QByteArray(8, char(0xFF));
        memory.replace(46, 2, code.mid(0, 2));
        memory.replace(182, 3, code.mid(2, 3));
        memory.replace(250, 2, code.mid(5, 2));
        memory.replace(368, 1, code.mid(7, 1));
        DecodeEepromText(memory.toHex().toUpper());
    }
    static void edition(const QString& e)
    {
        S.EditionZed = e == "ZED";
        S.EditionOem = e == "OEM";
        S.EditionLuma = e == "LUMA";
    }
    // Every read frame answered from `memory`.
    void answerReads()
    {
        for (int n = 0; n < 20 && S.PendingCommand == PendSetLoad && !AwaitingQuietLine(); ++n) {
            const QByteArray head = QueueHead(S.CommandQueue);
            const int address = head.mid(2, 3).toInt();
            const int bytes = head.mid(5, 3).toInt();
            QByteArray frame = "\x02l" + memory.mid(address, bytes).toHex().toUpper() + "\x03";
            OnEepromReply(frame);
        }
        LineStaysQuiet(); // nothing more comes: the read ends
    }

    TestEnv env{"ZED"};
    QByteArray memory = QByteArray(512, '\0');
};

// Checks the page the window shows; failures name the edition, ECU and page.
void CheckPage(Imposta* w, int page)
{
    const ControlBinder controls(w);
    const std::vector<ControlRef> refs = SettingsPageControls(page);
    try {
        controls.Check(refs);
    } catch (const UnknownControl& e) {
        ADD_FAILURE() << e.what();
        return;
    }
    const auto records = PageRecords(S.EcuParams, page);
    ASSERT_EQ(refs.size(), 2 * records.size()); // each record's control and where its Enter goes
    for (size_t k = 0; k < records.size(); ++k)
        if (auto* box = qobject_cast<QLineEdit*>(controls.Control(refs[k].name))) {
            EXPECT_EQ(box->text(), records[k].CurrentText) << refs[k].name.toStdString();
        }

    // Every control the technician sees on the page has a size.
    QWidget* frame = w->MP1[page];
    for (QWidget* c : frame->findChildren<QWidget*>()) {
        if (c->objectName().isEmpty() || !c->isVisibleTo(frame))
            continue;
        EXPECT_GE(c->width(), 1) << c->objectName().toStdString();
        EXPECT_GE(c->height(), 1) << c->objectName().toStdString();
    }
}

} // namespace

TEST_F(ImpostaBinding, EveryPageEditionAndEcuHasItsControls)
{
    for (const char* e : {"", "ZED", "OEM", "LUMA"}) {
        for (int v : {-1, 0, 1, 2}) {
            edition(e);
            variant(v);
            for (const Item item : kItems) {
                SCOPED_TRACE(QString("edition '%1' ECU %2 page %3").arg(e).arg(v).arg(item.page).toStdString());
                bool seen = false;
                Later([&] {
                    Imposta* w = FindWindow<Imposta>();
                    ASSERT_NE(w, nullptr);
                    EXPECT_EQ(S.TuningPage, item.page);
                    answerReads();
                    EXPECT_EQ(S.PendingCommand, PendIdle);
                    CheckPage(w, item.page);
                    seen = true;
                    UnloadWindow(w);
                });
                OpenSettingsWindow(item.item, QStringLiteral("&Settings"));
                EXPECT_TRUE(seen);
            }
        }
    }
}

TEST_F(ImpostaBinding, AMisspeltNameFailsLoudly)
{
    variant(0);
    bool seen = false;
    Later([&] {
        Imposta* w = FindWindow<Imposta>();
        ASSERT_NE(w, nullptr);
        answerReads();
        const ControlBinder controls(w);
        // One past the page's last field, a misspelt name, a grid's cell of a box.
        for (const ControlRef& bad :
             {ControlRef{"ValSerb(7)"}, ControlRef{"ValSerbo(0)"}, ControlRef{"ValSerb(0)", 1, 1}}) {
            try {
                controls.Check(std::vector<ControlRef>{bad});
                ADD_FAILURE() << bad.name.toStdString() << " was accepted";
            } catch (const UnknownControl& e) {
                EXPECT_NE(std::string(e.what()).find(bad.name.toStdString()), std::string::npos) << e.what();
            }
        }
        // Read as a value it is no 0 either.
        EXPECT_THROW(controls.Value(ControlRef{"ValSerb(7)"}), UnknownControl);
        seen = true;
        UnloadWindow(w);
    });
    OpenSettingsWindow(3, QStringLiteral("&Settings"));
    EXPECT_TRUE(seen);
}

} // namespace TAVO_TEST_FILE
} // namespace
