// Writes the factory presets from their table (assets/presets/factory_presets.csv) into a folder,
// one "<number>.fac" per line, with the product's own preset writer.
//
// Usage: make_factory_presets TABLE OUTPUT_FOLDER. Exit code 0, or 1 with the reason printed for a
// table it cannot read or a value out of range. Built and run on the build host.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_utils.h"
#include "presets/preset_file.h"

namespace {

// One table line: the file number, the name and the twelve values in the table's column order.
struct FactoryPreset {
  // parseLine accepts 1 to 99 here; main relies on that range when it uses the number as an index
  // into seen.
  int number = 0;
  std::string name;
  int fidelity, surround, ambience, dynamicBoost, rizezIrad;
  int fidelityOn, surroundOn, ambienceOn, dynamicBoostOn, rizezIradOn;
  int headphones, mode;
};

// Succeeds only if the whole text is a number within low..high, both included; on failure *value
// keeps its old content. Leading blanks pass because strtol skips them, but "12 " fails on the
// character left over.
bool parseInt(const std::string& text, int low, int high, int* value) {
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol gives 0 with *end already at the terminator, which would
  // pass wherever low is 0. A number too big for long comes back as LONG_MAX or LONG_MIN and fails
  // the range test.
  if (text.empty() || *end != 0 || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// On false, *problem holds the reason and *p may be partly filled, so the caller must drop it.
bool parseLine(const std::string& line, FactoryPreset* p, std::string* problem) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  // There is no quoting, so a comma inside the name gives 15 fields. An empty last column yields
  // no field at all and is reported as 13.
  if (fields.size() != 14) {
    *problem = "expected 14 fields, found " + std::to_string(fields.size());
    return false;
  }
  p->name = fields[1];
  if (p->name.empty() || p->name.size() > kPresetMaxLineText) {
    *problem = "the name must hold 1 to 126 characters";
    return false;
  }
  struct {
    int* value;
    int low, high;
  } columns[] = {{&p->number, 1, 99},         {&p->fidelity, 0, 127},     {&p->surround, 0, 127},
                 {&p->ambience, 0, 127},      {&p->dynamicBoost, 0, 127}, {&p->rizezIrad, 0, 127},
                 {&p->fidelityOn, 0, 1},      {&p->surroundOn, 0, 1},     {&p->ambienceOn, 0, 1},
                 {&p->dynamicBoostOn, 0, 1},  {&p->rizezIradOn, 0, 1},    {&p->headphones, 0, 1},
                 {&p->mode, 1, 3}};
  // Pairs each entry of columns with its field and skips field 1, the name. For i = 1, fidelity is
  // read from fields[2] and a bad value is reported as field 3, counted from one.
  const int fieldOf[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  for (size_t i = 0; i < sizeof columns / sizeof columns[0]; ++i) {
    const auto& c = columns[i];
    if (!parseInt(fields[fieldOf[i]], c.low, c.high, c.value)) {
      *problem = "field " + std::to_string(fieldOf[i] + 1) + " (\"" + fields[fieldOf[i]] + "\") must lie in " +
                 std::to_string(c.low) + ".." + std::to_string(c.high);
      return false;
    }
  }
  return true;
}

// The record every preset the product writes has: version 7, one element, seven integers.
bool writePreset(const FactoryPreset& p, const std::wstring& folder) {
  PresetRecord* record = nullptr;
  if (presetFile_Create(&record, nullptr, 1, 7.0f, 0) != 0) return false;
  std::wstring name(p.name.begin(), p.name.end());
  // Statuses are gathered with |, so one nonzero result keeps status nonzero through the later
  // calls.
  int status = presetFile_SetListSizes(record, 7, 0, 0) | presetFile_SetName(record, name.c_str());
  const int mains[][2] = {{0, p.fidelity}, {1, p.surround}, {3, p.ambience}, {4, p.dynamicBoost}, {5, p.rizezIrad}};
  for (const auto& m : mains) status |= presetFile_SetMain(record, m[0], m[1]);
  const int integers[] = {p.fidelityOn, p.surroundOn, p.ambienceOn, p.dynamicBoostOn, p.rizezIradOn, p.headphones, p.mode};
  for (int j = 0; j < 7; ++j) status |= presetFile_SetInteger(record, j, integers[j]);
  std::wstring fileName = std::to_wstring(p.number) + L".fac";
  // A record with a failed setter is never written, yet it still reaches the destroy call below.
  if (status == 0) status = presetFile_Write(record, folder.c_str(), fileName.c_str());
  presetFile_Destroy(&record);
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_factory_presets TABLE OUTPUT_FOLDER\n";
    return 1;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::cerr << argv[1] << ": cannot read the table\n";
    return 1;
  }
  wchar_t folder[kPathUnits];
  if (textUtf8ToWide(argv[2], folder, kPathUnits) != 0) {
    std::cerr << "output folder path too long\n";
    return 1;
  }
  std::string line;
  int lineNumber = 0, written = 0;
  // 100 entries let numbers 1 to 99 index directly.
  bool header = true, seen[100] = {};
  while (std::getline(table, line)) {
    ++lineNumber;
    // With CRLF line ends the '\r' would otherwise stick to the mode, and "3\r" would fail
    // parseInt; a blank line would not look empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (header) {  // the column names
      header = false;
      continue;
    }
    FactoryPreset preset;
    std::string problem;
    if (!parseLine(line, &preset, &problem)) {
      std::cerr << argv[1] << ":" << lineNumber << ": " << problem << "\n";
      return 1;
    }
    // A second line with the same number would go to the same file name.
    if (seen[preset.number]) {
      std::cerr << argv[1] << ":" << lineNumber << ": preset number " << preset.number << " appears twice\n";
      return 1;
    }
    seen[preset.number] = true;
    // Presets are written as their lines are read, so those before a failing line stay in the
    // folder.
    if (!writePreset(preset, folder)) {
      std::cerr << argv[2] << ": cannot write preset " << preset.number << "\n";
      return 1;
    }
    ++written;
  }
  // A table with no preset lines also ends here.
  if (!seen[3]) {
    std::cerr << argv[1] << ": preset 3 (the default settings) is missing\n";
    return 1;
  }
  std::cout << "Wrote " << written << " factory presets into " << argv[2] << "\n";
  return 0;
}
