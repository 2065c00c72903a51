// The control window's message-output object: information lines go to the trace file, errors
// to the user (through the window's message dialog) and to the trace file, exactly as worded by
// the caller. Portable; the message dialog is reached through a function the window supplies.
//
// Shared by the main thread and the playback thread: every slot call holds the base class's lock,
// so lines never mix. A line costs one open, one write and one close of the trace file.
#pragma once

#include "common/slout.h"
#include "common/text_utils.h"

// Shows an error text to the user; owner is the context given at construction. Called with the
// output object's lock held.
using ShowMessageFunction = void (*)(void* owner, const wchar_t* text);

class CDerivedSlout1 : public CSlout {
 public:
  // traceFilePath: the file lines are appended to. show: null shows nothing. With vendor code 0
  // nothing is shown either.
  CDerivedSlout1(void* owner, const wchar_t* traceFilePath, int vendorCode, ShowMessageFunction show);

  // Slot 0: the text converted from the ANSI code page, then slot 4.
  int writeNarrowLine(int lineNumber, const char* text) override;
  // Slot 2: the text converted to wide, then slot 6.
  int errorNarrow(int level, const char* text) override;
  // Slot 4: appends the text and a line feed to the trace file. While the file cannot be opened
  // (another thread may hold it) waits 100 ms and retries, at most 100 times; then the line is
  // lost and 1 is returned. Once that has happened, or after giveUpFile, no line is written any
  // more and 1 is returned at once: a file another program holds would otherwise cost each later
  // line (and each error shown) ten seconds of the caller's thread.
  int writeWideLine(int lineNumber, const wchar_t* text) override;
  // Slot 6: shows the text unchanged in the message dialog, then writes it with slot 4.
  int errorWide(int level, const wchar_t* text) override;

  const wchar_t* traceFilePath() const { return traceFilePath_; }
  // Writes no more lines into the trace file from now on (it is held by another program).
  void giveUpFile();

 private:
  void* owner_;
  wchar_t traceFilePath_[kPathUnits] = {};
  bool fileGivenUp_ = false;
  int vendorCode_;
  ShowMessageFunction show_;
};

// Wait between two attempts to open the trace file, and the number of attempts.
constexpr int kTraceOpenRetryMs = 100;
constexpr int kTraceOpenAttempts = 100;
