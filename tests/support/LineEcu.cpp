#include "support/LineEcu.h"

#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/SharedLink.h"
#include "core/SharedState.h"

#include <gtest/gtest.h>

#include <utility>

SHARED_STATE(SharedLink);

LineEcu::LineEcu(const QByteArray& eeprom, const QByteArray& ram, bool listenNow)
{
    sim.eeprom() = eeprom;
    sim.ram() = ram;
    sim.setLiveRate(0);
    sim.attach([this](const QByteArray& bytes) { wire_ += bytes; });
    if (listenNow)
        listen();
}

LineEcu::~LineEcu()
{
    if (listened_)
        SetLineSink({});
}

void LineEcu::listen()
{
    listened_ = true;
    SetLineSink([this](const QByteArray& frame) { take(frame); });
}

void LineEcu::take(const QByteArray& frame)
{
    sent.push_back(frame);
    input_ = frame;
    wire_.clear();
}

void LineEcu::putEe(int address, int value, int count)
{
    for (int k = count - 1; k >= 0; --k, value >>= 8)
        eeprom()[address + k] = char(value & 0xFF);
}

void LineEcu::putRam(int address, int value, int count)
{
    for (int k = count - 1; k >= 0; --k, value >>= 8)
        ram()[address - ecusim::EcuSim::kRamBase + k] = char(value & 0xFF);
}

void LineEcu::setFault(const QString& name, int times, int after)
{
    ecusim::EcuSim::Fault fault;
    if (!ecusim::EcuSim::faultFromName(name, fault)) {
        ADD_FAILURE() << "no simulated fault is called " << name.toStdString();
        return;
    }
    sim.setFault(fault, times, after);
}

bool LineEcu::answerOne()
{
    if (!input_.isEmpty()) {
        const QByteArray frame = std::exchange(input_, QByteArray());
        sim.receive(frame);
    }
    if (wire_.isEmpty() && !HasCompleteFrame(S.RxBuffer))
        return false;
    S.RxBuffer += wire_;
    wire_.clear();
    CutFrames();
    return true;
}

int LineEcu::answer(int limit)
{
    int n = 0;
    while (n < limit && S.PendingCommand != PendIdle && answerOne())
        ++n;
    return n;
}

void LineEcu::answerWith(const QByteArray& frame)
{
    input_.clear();
    wire_ = frame;
    answerOne();
}

QStringList LineEcu::sentText() const
{
    QStringList out;
    for (const QByteArray& f : sent)
        out << QString::fromLatin1(f.mid(1, f.size() - 2));
    return out;
}
