#include "ecu/BlockTransfer.h"

#include "core/Commands.h"
#include "core/Settlement.h"
#include "core/Resets.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "ecu/HexImage.h"
#include "ecu/WriteDoubts.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "platform/Files.h"

#include <array>
#include <map>

SHARED_STATE(SharedLink, SharedEcu);

namespace {

// Hooks of the transfer last started under each code.
std::map<int, BlockTransferHooks>& hooksTable()
{
    static std::map<int, BlockTransferHooks> table;
    return table;
}

const BlockTransferHooks& hooksOf(int code)
{
    return hooksTable()[code];
}

// The lines of the block read on the line, kept until the last one has
// come: the scratch image is then written whole, replacing the one before
// only once complete, so that a read stopped part-way (a kill, a full disk,
// a silent ECU) leaves the earlier image as it was and never a cut one.
QByteArray& readLines()
{
    static QByteArray lines;
    return lines;
}

char readLetter(int code)
{
    return code == PendViewerRamRead ? 'R' : 'L';
}

int readStartAddress(int code)
{
    return code == PendViewerRamRead ? 64 : 0; // the RAM viewer's cell 0 is RAM 64
}

// The transfer is over: its hooks are handed out once and forgotten, so a
// later transfer never runs the end work of an earlier window.
BlockTransferHooks takeHooks(int code)
{
    BlockTransferHooks hooks = std::move(hooksTable()[code]);
    hooksTable().erase(code);
    return hooks;
}

void complete(int code, bool dataTimeoutOnWithoutHook)
{
    const BlockTransferHooks hooks = takeHooks(code);
    if (hooks.complete)
        hooks.complete();
    else
        EndOperation(dataTimeoutOnWithoutHook);
}

// A block read's reply: its line (the payload and CR LF) added to the
// image; after the last block the image file is written.
SequenceStep storeBlock(int code, const QByteArray& frame)
{
    QByteArray& lines = readLines();
    if (S.TransferAddress == readStartAddress(code))
        lines.clear();
    lines += ReplyPayload(frame) + "\r\n";
    if (S.TransferRemaining >= 1)
        return SequenceStep::Next;
    const int fileError = files::WriteFile(BlockReadImagePath(code), lines);
    lines.clear();
    if (fileError != 0) {
        const BlockTransferHooks& hooks = hooksOf(code);
        if (hooks.writeFailed)
            hooks.writeFailed(fileError);
        FailAnsweredOperation();
        return SequenceStep::Stop;
    }
    return SequenceStep::Next;
}

// The next block of a read, or nothing after the last.
QByteArray nextReadFrame(int code)
{
    if (S.TransferRemaining < 1)
        return {};
    S.TransferAddress += 16;
    const BlockTransferHooks hooks = hooksOf(code);
    if (hooks.progress)
        hooks.progress(S.TransferAddress);
    int count = 16;
    if (S.TransferRemaining < 17) {
        count = S.TransferRemaining;
        S.TransferRemaining = 0;
    } else {
        S.TransferRemaining -= 16;
    }
    // The EEPROM viewer's read and the initial readout keep the data
    // time-out off while they run; the others' starters already left it off
    // (the RAM viewer's read as it found it).
    if (code == PendViewerEepromRead || code == PendInitialRead)
        Timers().TimeOutDati.setEnabled(false);
    return BlockReadFrame(readLetter(code), S.TransferAddress, count);
}

// ---- what the program knows of the last block write of each code: the
// frame each block went out with and whether the ECU holds it as sent. A
// block counts as held once acknowledged; a later reply may put it in doubt,
// and the read-back then says what the ECU holds.
enum class BlockHeld { Open, AsSent, NotAsSent, Unread };
constexpr int kBlocks = ImageBytes / 16;
struct BlockWrite {
    std::array<QByteArray, kBlocks> frames{}; // by address / 16; empty: not sent
    std::array<BlockHeld, kBlocks> held{};
    bool followed = false;
    std::function<void(bool whole, bool latest)> settled;
};

std::map<int, BlockWrite>& blockWrites()
{
    static std::map<int, BlockWrite> writes;
    return writes;
}

int frameAddress(const QByteArray& frame)
{
    bool ok = false;
    const int address = frame.mid(2, 3).toInt(&ok);
    return ok ? address : -1;
}

bool inFactoryZone(int block)
{
    return 16 * block >= FactoryZoneFirst && 16 * block <= FactoryZoneLast;
}

void beginBlockWrite(int code, const BlockTransferHooks& hooks)
{
    BlockWrite& w = blockWrites()[code];
    w = {};
    w.followed = hooks.followed;
    w.settled = hooks.settled;
}

void blockSent(int code, const QByteArray& frame)
{
    const int address = frameAddress(frame);
    if (address >= 0 && address / 16 < kBlocks)
        blockWrites()[code].frames[address / 16] = frame;
}

bool whole(const BlockWrite& w)
{
    for (int b = 0; b < kBlocks; ++b)
        if (!inFactoryZone(b) && w.held[b] != BlockHeld::AsSent)
            return false;
    return true;
}

// Blocks of a write in doubt, read back: each block takes what was found,
// the window says whether the write is whole, and the notice names the
// blocks as sent, not as sent and unread. The programming (initialising)
// is told complete only when every block is held as sent and no write of
// its window follows; otherwise its memory may be only partly written, and
// must be programmed again: blocks are memory, not values typed in.
Settled settleBlocks(int code, const Settlement& settlement)
{
    BlockWrite& w = blockWrites()[code];
    std::vector<int> asSent, notAsSent, unread;
    bool ofThisWrite = !settlement.writes.empty();
    for (const WriteReadBack& r : settlement.writes) {
        const BlockHeld held = !r.Known() ? BlockHeld::Unread : r.Same() ? BlockHeld::AsSent : BlockHeld::NotAsSent;
        (held == BlockHeld::AsSent ? asSent : held == BlockHeld::NotAsSent ? notAsSent : unread).push_back(r.address);
        // Only a block of this very write (a later write of the same code
        // may have begun meanwhile).
        const int block = r.address / 16;
        if (r.address >= 0 && block < kBlocks && w.frames[block] == r.frame)
            w.held[block] = held;
        else
            ofThisWrite = false;
    }
    // An earlier write's blocks say nothing of the last one's: they are
    // whole when every block read back as sent. Only the blocks in doubt
    // were read, so they never tell an earlier write complete: the blocks
    // are named as found.
    const bool isWhole = ofThisWrite ? whole(w) : notAsSent.empty() && unread.empty();
    if (ofThisWrite && w.settled)
        w.settled(isWhole, settlement.latest);
    if (ofThisWrite && isWhole && !w.followed)
        return Txt(code == PendProgram ? 900 : 901);
    QStringList lines;
    if (!asSent.empty())
        lines << Txt(kBlocksAsSentText).arg(BlockRanges(asSent));
    if (!notAsSent.empty())
        lines << Txt(kBlocksNotAsSentText).arg(BlockRanges(notAsSent));
    if (!unread.empty())
        lines << Txt(kBlocksUnreadText).arg(BlockRanges(unread));
    if (!isWhole)
        lines << Txt(855);
    Settled settled(lines.join(QLatin1Char('\n')));
    settled.whole = isWhole;
    // The numberplate that follows the blocks is told apart: the blocks'
    // lines say what they found, not that the whole write holds.
    settled.part = w.followed;
    return settled;
}

// A block write's acknowledgement: "ok" makes the block on the line held as
// sent; anything else ends the write at once.
bool refusedWrite(int code, const QByteArray& frame)
{
    if (IsGoodAck(frame)) {
        const QByteArray sent = QueueHead(S.CommandQueue);
        const int address = frameAddress(sent);
        BlockWrite& w = blockWrites()[code];
        if (address >= 0 && address / 16 < kBlocks && w.frames[address / 16] == sent)
            w.held[address / 16] = BlockHeld::AsSent;
        return false;
    }
    EndOperation(true);
    const BlockTransferHooks hooks = takeHooks(code);
    if (hooks.refused)
        hooks.refused();
    return true;
}

// The next block of a write: +16, and from the last block below the factory
// zone straight to the first block above it.
void advanceWrite(int lastBelowZone, int firstAboveZone, int step)
{
    const int old = S.TransferAddress;
    const int before = S.TransferRemaining;
    S.TransferAddress += step;
    S.TransferRemaining -= 16;
    if (old == lastBelowZone) {
        S.TransferAddress = firstAboveZone;
        S.TransferRemaining = before - 80; // the block just written and the 64 skipped
    }
}

QByteArray nextInitialiseFrame()
{
    if (S.TransferRemaining < 1)
        return {};
    advanceWrite(FactoryZoneFirst - 16, FactoryZoneLast + 1, 16);
    const BlockTransferHooks hooks = hooksOf(PendInitialise);
    if (hooks.progress)
        hooks.progress(S.TransferAddress);
    const QByteArray frame = InitialiseFrame(S.TransferAddress);
    blockSent(PendInitialise, frame);
    return frame;
}

QByteArray nextProgramFrame()
{
    if (S.TransferRemaining <= 0)
        return {};
    // TransferAddress counts blocks here.
    advanceWrite(FactoryZoneFirst / 16 - 1, (FactoryZoneLast + 1) / 16, 1);
    const BlockTransferHooks hooks = hooksOf(PendProgram);
    if (hooks.progress)
        hooks.progress(16 * S.TransferAddress);
    const QByteArray frame = ProgramFrame(S.TransferAddress);
    blockSent(PendProgram, frame);
    return frame;
}

bool isUpperHex(const QByteArray& digits)
{
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

QString BlockReadImagePath(int code)
{
    switch (code) {
    case PendInitialRead:
        return AppPath(InitialImageName);
    case PendArchiveRead:
        return AppPath(ArchiveImageName);
    case PendViewerRamRead:
        return AppPath(ViewerRamImageName);
    default:
        return S.ImageFile.isEmpty() ? AppPath(ViewerEepromImageName) : S.ImageFile;
    }
}

QByteArray BlockReadFrame(char letter, int address, int count)
{
    return CommandFrame(letter, address, count);
}

QByteArray InitialiseFrame(int address)
{
    return CommandFrame('I', address, 16, QByteArray(32, 'F'));
}

QByteArray ProgramFrame(int block)
{
    if (block == 14 && S.ProgramImageText.size() >= 480)
        S.ProgramImageText.replace(478, 2, "00"); // byte 239
    return CommandFrame('I', 16 * block, 16, S.ProgramImageText.mid(32 * block, 32));
}

void StartBlockRead(int code, BlockTransferHooks hooks, int bytes)
{
    hooksTable()[code] = std::move(hooks);
    // The EEPROM viewer always reads into its own scratch image. ImageFile
    // may still name an image the user opened, the archive being programmed
    // or the card being archived: the read must never delete or overwrite it.
    if (code == PendViewerEepromRead)
        S.ImageFile = AppPath(ViewerEepromImageName);
    // The image before stays until the new one replaces it whole.
    readLines().clear();
    S.TransferAddress = readStartAddress(code);
    S.TransferRemaining = bytes - 16;
    StartOperation(code, BlockReadFrame(readLetter(code), S.TransferAddress, 16));
}

void StartInitialise(BlockTransferHooks hooks)
{
    beginBlockWrite(PendInitialise, hooks);
    hooksTable()[PendInitialise] = std::move(hooks);
    S.TransferRemaining = ImageBytes;
    S.TransferAddress = 0;
    const QByteArray first = InitialiseFrame(0);
    blockSent(PendInitialise, first);
    S.TransferRemaining -= 16;
    StartOperation(PendInitialise, first);
}

bool StartProgramming(BlockTransferHooks hooks)
{
    // Only a whole image of hex digits goes into the ECU.
    if (S.ProgramImageText.size() != 2 * ImageBytes || !isUpperHex(S.ProgramImageText))
        return false;
    beginBlockWrite(PendProgram, hooks);
    hooksTable()[PendProgram] = std::move(hooks);
    S.TransferAddress = 0; // block number
    S.TransferRemaining = ImageBytes;
    const QByteArray first = ProgramFrame(0);
    blockSent(PendProgram, first);
    S.TransferRemaining -= 16;
    StartOperation(PendProgram, first);
    return true;
}

void RegisterBlockTransferCases()
{
    RegisterReset("block transfer hooks", ClearBlockTransferHooks);
    for (int code : {PendViewerEepromRead, PendInitialRead, PendArchiveRead, PendViewerRamRead}) {
        const char letter = code == PendViewerRamRead ? 'r' : 'l';
        RegisterSequence(code, letter,
                         {.step = [code](int, const QByteArray& f) { return storeBlock(code, f); },
                          .done = [code] { complete(code, false); },
                          .next = [code] { return nextReadFrame(code); }});
    }
    RegisterSequence(PendInitialise, 'i',
                     {.step = [](int, const QByteArray& f) {
                          return refusedWrite(PendInitialise, f) ? SequenceStep::Stop : SequenceStep::Next;
                      },
                      .done = [] { complete(PendInitialise, false); },
                      .next = nextInitialiseFrame});
    RegisterSequence(PendProgram, 'i',
                     {.step = [](int, const QByteArray& f) {
                          return refusedWrite(PendProgram, f) ? SequenceStep::Stop : SequenceStep::Next;
                      },
                      .done = [] { complete(PendProgram, false); },
                      .next = nextProgramFrame});
    for (int code : {PendInitialise, PendProgram})
        RegisterSettleCase(code, [code](const Settlement& s) { return settleBlocks(code, s); });
}

bool BlockWriteWhole(int code)
{
    const auto found = blockWrites().find(code);
    return found != blockWrites().end() && whole(found->second);
}

void ClearBlockTransferHooks()
{
    hooksTable().clear();
    blockWrites().clear();
    readLines().clear();
}
