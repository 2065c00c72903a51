// A message-output object that keeps every line it is given, for checking reports and traces.
#pragma once

#include <string>
#include <vector>

#include "common/slout.h"

class RecordingSink : public CSlout {
 public:
  int writeWideLine(int, const wchar_t* text) override {
    lines.emplace_back(text);
    return 0;
  }
  std::vector<std::wstring> lines;
};
