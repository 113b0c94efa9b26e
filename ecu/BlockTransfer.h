// Whole-memory transfers in 16-byte frames.
//
// Block reads (codes 70 EEPROM viewer, 75 RAM viewer, 80 initial readout,
// 95 archive save) ask for 32 blocks of 16 bytes, EEPROM from address 0 or RAM
// from address 64, and make each reply one line of the operation's scratch
// image (the payload and CR LF). The image is written whole after the last
// reply, by the file layer's checked write: until then the image of an
// earlier read stays as it was, and a read that stops part-way leaves it so.
// Block writes (97 initialising, 96 programming) send 28 blocks, never the
// factory zone 256..319.
//
// The frame sequences and the reply cases live here. What an operation shows
// while it runs and what it does at its end belong to its window: the
// starter hands those in as hooks. Without hooks an operation only ends with
// EndOperation.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

struct BlockTransferHooks {
    // After each step to the next block, before its frame is sent: the byte
    // address of that block (for the window's progress text).
    std::function<void(int address)> progress{};
    // After the last reply: the operation's end work (or its next operation).
    std::function<void()> complete{};
    // Block writes: an acknowledgement other than "ok" ended the write here.
    std::function<void()> refused{};
    // Block reads: the scratch image could not be written after the last
    // reply (the file error number of platform/Files.h; the earlier image
    // stays); the operation then fails as a read does.
    std::function<void(int fileError)> writeFailed{};

    // Block writes: another write of the window follows the blocks (the
    // numberplate after a programming's blocks), so the blocks alone are not
    // the whole operation.
    bool followed = false;
    // Block writes: blocks of the write put in doubt were read back from the
    // ECU (core/ReadBack.h); `whole` when the ECU now holds every block of the
    // write as sent; `latest` when its window has started no operation since
    // the write (Settlement::latest): otherwise its status line may hold a
    // later operation's result. Unlike the hooks above it outlives the
    // transfer: a later reply may put the write in doubt after its end. Only
    // a read-back of this write's own blocks calls it.
    std::function<void(bool whole, bool latest)> settled{};
};

// The scratch image of a block read: FILEEE.APP (80), FILEEE1.APP (95),
// ImageFile (70; its starter points ImageFile at EEPROMA.APP), FILERAM.DAT
// (75).
QString BlockReadImagePath(int code);

// The block read frames: L or R, the address and the count.
QByteArray BlockReadFrame(char letter, int address, int count);

// The initialising frame of one block: every byte FF.
QByteArray InitialiseFrame(int address);

// The programming frame of block b (address 16 b) with the block's digits
// from ProgramImageText; before block 14 the digits of byte 239 are set to
// "00" there.
QByteArray ProgramFrame(int block);

// Starters. Each prepares the transfer (address and remaining bytes set,
// the first frame as the queue) and hands the first frame to
// StartOperation. The caller disables its window first and writes its first
// progress text (address 0) itself.
//   StartBlockRead: codes 70, 75, 80, 95; `bytes` is the memory size.
//   StartInitialise: code 97.
//   StartProgramming: code 96, with ProgramImageText already loaded
//   (1024 digits); false, with nothing sent, when it is not.
void StartBlockRead(int code, BlockTransferHooks hooks, int bytes = 512);
void StartInitialise(BlockTransferHooks hooks);
bool StartProgramming(BlockTransferHooks hooks);

// Block writes (96, 97): true when the ECU holds every block of the last
// write of `code` as sent, as far as the program knows: each block
// acknowledged, and read back as sent wherever a later reply put it in doubt.
bool BlockWriteWhole(int code);

// Installs the reply cases of codes 70, 75, 80, 95 ('l'/'r') and 96, 97
// ('i'), and what a read-back of a block write in doubt settles (96, 97).
void RegisterBlockTransferCases();

// Forgets the hooks of every transfer (tests).
void ClearBlockTransferHooks();
