// A message sink that keeps every line it is given, formatted as the base class formats it
// ("Error: ..." for a first error line, three blanks before a continuation line), narrow lines
// widened. For tests of code that reports through the sink.
#pragma once

#include <string>
#include <vector>

#include "common/slout.h"
#include "common/text_utils.h"

class RecordingSlout : public CSlout {
 public:
  std::vector<std::wstring> lines;

  int writeNarrowLine(int, const char* text) override {
    wchar_t wide[2048];
    textAnsiToWide(text, wide, 2048);
    lines.emplace_back(wide);
    return 0;
  }
  int writeWideLine(int, const wchar_t* text) override {
    lines.emplace_back(text);
    return 0;
  }
  std::vector<std::wstring> take() {
    std::vector<std::wstring> out;
    out.swap(lines);
    return out;
  }
};
