// The message-output object through which every part of the component traces and reports errors.
//
// Level 1 starts a message, any other level continues it. The base class formats ("Error: %s",
// "Warning: %s", continuation lines indented by three blanks) and hands the line to the write
// slots, which do nothing here; a derived class decides where lines go (a trace file, a dialog).
//
// The object is shared by the main thread and the playback thread: every slot call is serialised
// by one lock, so the formatting buffers are never used by two threads at once and lines never mix.
#pragma once

#include <mutex>

class CSlout {
 public:
  CSlout() = default;
  virtual ~CSlout() = default;
  CSlout(const CSlout&) = delete;
  CSlout& operator=(const CSlout&) = delete;

  // Slot 0: write one narrow line.
  virtual int writeNarrowLine(int lineNumber, const char* text);
  // Slots 1 to 3: information, error, warning with narrow text.
  virtual int infoNarrow(int level, const char* text);
  virtual int errorNarrow(int level, const char* text);
  virtual int warningNarrow(int level, const char* text);
  // Slot 4: write one wide line.
  virtual int writeWideLine(int lineNumber, const wchar_t* text);
  // Slots 5 to 7: information, error, warning with wide text.
  virtual int infoWide(int level, const wchar_t* text);
  virtual int errorWide(int level, const wchar_t* text);
  virtual int warningWide(int level, const wchar_t* text);

  int lineNumber() const { return lineNumber_; }

 protected:
  // Held during every slot call; derived slots that call other slots must not lock again.
  std::recursive_mutex mutex_;
  char narrow_[1024] = {};
  wchar_t wide_[1024] = {};
  int lineNumber_ = 1;

 private:
  void advanceLine(int level) { lineNumber_ = level == 1 ? 1 : lineNumber_ + 1; }
  int formatNarrow(int level, const char* prefix, const char* text);
  int formatWide(int level, const wchar_t* prefix, const wchar_t* text);
};
