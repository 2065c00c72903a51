// The preset file format ("CLASS1 : Effect Type"): the in-memory record, its reader and writer.
//
// A preset file is a text file of one item per line, lines ending in CR LF, one byte per character
// (byte value = character code, codes 1..255). Numbers use the C conventions "%d" and "%g"
// whatever the process locale, so a file written under a decimal-comma locale reads back the same.
// The reader takes at most 127 characters of a line (line feed included) per read, so the writer
// cuts names and strings to 126 characters and replaces characters it cannot store by '?'.
//
// Main thread only. Every function returns 0 on success and 1 on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSlout;

constexpr int kPresetMainCount = 6;
constexpr int kPresetMaxElements = 8;
constexpr int kPresetParamCount = 7;
// Longest name or string a file can hold and the reader read back in one line.
constexpr size_t kPresetMaxLineText = 126;

struct PresetRecord {
  CSlout* sink = nullptr;    // where open and write failures are reported; not owned
  int32_t elementCount = 0;  // 0..kPresetMaxElements
  float version = 0.0f;      // written files carry 7
  std::optional<std::wstring> name;
  int32_t doubleParamsFlag = 0;  // 1: the file carries the second ("_2") value set
  int32_t activeSet = 1;         // always 1 after create or read
  int32_t main[kPresetMainCount] = {};
  int32_t param[kPresetMaxElements][kPresetParamCount] = {};
  int32_t main2[kPresetMainCount] = {};
  int32_t param2[kPresetMaxElements][kPresetParamCount] = {};
  std::vector<int32_t> integers;  // application-dependent lists; their sizes are the counts
  std::vector<float> reals;
  std::vector<std::optional<std::wstring>> strings;
  // Set by the reader: the first line that is missing, holds no number or carries another line's
  // label (letter case and a missing label do not count), empty when there is none. It only
  // explains why a file fails a check, the line where it may have shifted; it refuses nothing.
  std::wstring lineNote;
};

// A new record with every value 0, no name, active set 1 and empty lists. Fails for an element
// count outside 0..8, a double params flag other than 0 or 1, or missing memory. Fills *slot only
// on success.
int presetFile_Create(PresetRecord** slot, CSlout* sink, int elementCount, float version, int doubleParamsFlag);
// Allocates the three lists zero-filled; a count of 0 or less leaves that list empty.
int presetFile_SetListSizes(PresetRecord* record, int integerCount, int realCount, int stringCount);

int presetFile_GetVersion(const PresetRecord* record, float* version);
// *name points into the record (null when it has no name) and stays valid until the name changes.
int presetFile_GetName(const PresetRecord* record, const wchar_t** name);
// Copies the text; null clears the name.
int presetFile_SetName(PresetRecord* record, const wchar_t* name);
// Main i (0..5): from the second set when the flag is 1 and the active set is 2, else the first.
int presetFile_GetMain(const PresetRecord* record, int i, int* value);
int presetFile_SetMain(PresetRecord* record, int i, int value);
// Integer j: j must be below the integer count.
int presetFile_GetInteger(const PresetRecord* record, int j, int* value);
int presetFile_SetInteger(PresetRecord* record, int j, int value);

// Writes the record to folder\fileName, replacing an existing file. The file is written under a
// temporary name of this process in the same folder first and then moved over the old one, so a
// failed write never leaves a truncated preset. Failures are reported through the record's sink as "%s: %s" (the
// path, the C runtime's error text).
int presetFile_Write(const PresetRecord* record, const wchar_t* folder, const wchar_t* fileName);
// As presetFile_Write, but only into a name nothing holds yet: the move that puts the file in place
// fails when the name exists, so of two programs saving under one name the second is told
// (*taken = 1, success, nothing written or reported) instead of replacing the first one's file.
int presetFile_WriteNew(const PresetRecord* record, const wchar_t* folder, const wchar_t* fileName, int* taken);
// Reads a file into a new record (*slot filled only on success). Fails when the file cannot be
// opened (reported through the sink), an Element Number is out of sequence, the element count is
// outside 0..8, or memory runs out. Each numbered line gives its leading number; its label is not
// needed. A numeric line that does not parse, or is missing, leaves its field unchanged.
// *rejection (may be null) says why an opened file was rejected, followed by the line note.
int presetFile_Read(PresetRecord** slot, const wchar_t* path, CSlout* sink, std::wstring* rejection = nullptr);
// True when the file exists and the first blank-delimited word of its first line is exactly "CLASS1".
bool presetFile_IsPresetFile(const wchar_t* path, CSlout* sink);
// Releases the record and clears *slot; a null *slot does nothing.
int presetFile_Destroy(PresetRecord** slot);

// Fader values: a slider position 0.0..1.0 stored as a level 0..127, rounded half up.
int presetFile_PositionToLevel(float position);
// position = level / 127 (127 gives exactly 1.0); fails for a level outside 0..127.
int presetFile_LevelToPosition(int level, float* position);
