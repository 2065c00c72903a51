// The preset file format: record, accessors, writer and reader.
//
// Numbers go through std::to_chars / std::from_chars, which use the C conventions and never consult
// the process locale (another component in the player's process may switch it to a decimal comma).
#include "presets/preset_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "common/file_helpers.h"
#include "common/platform.h"

namespace {

// Counts above this are taken for a damaged file: preset files carry a handful of values.
constexpr long kMaxListCount = 4096;

// ---- writing ----

// One byte per character; what a line cannot hold (codes above 255, line ends) becomes '?'.
void appendText(std::string* out, const std::wstring& text) {
  // 126 characters plus the line feed make exactly the 127 that LineReader takes in one read, so a
  // text cut here still comes back as one line.
  size_t n = text.size() < kPresetMaxLineText ? text.size() : kPresetMaxLineText;
  for (size_t i = 0; i < n; ++i) {
    auto code = static_cast<uint32_t>(text[i]);
    // Code 0 is replaced too. A stored line end would split the text in two and shift every line
    // after it against the label the reader expects.
    bool storable = code >= 1 && code <= 255 && code != '\n' && code != '\r';
    out->push_back(storable ? static_cast<char>(code) : '?');
  }
}

void appendInt(std::string* out, long value) {
  // The longest 64-bit value, sign included, takes 20 characters, so the conversion cannot run out
  // of room and its error code needs no test.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out->append(buffer, result.ptr);
}

// "%g": six significant digits, the shorter of fixed and exponent form.
void appendReal(std::string* out, float value) {
  // Six digits with sign, point and exponent, as in "-1.17549e-38", take far fewer than 32
  // characters.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
  out->append(buffer, result.ptr);
}

// The file is opened in binary mode, so the carriage return has to be written out here.
void endLine(std::string* out) { out->append("\r\n"); }

// "<value>: <label>", e.g. "1: Total number of elements".
void appendNumbered(std::string* out, long value, const char* label) {
  appendInt(out, value);
  out->append(": ");
  out->append(label);
  endLine(out);
}

// "<label><index><closing>" after a value already appended, e.g. "Main 0" or "Integer[0]".
void appendIndexedLabel(std::string* out, const char* label, int index, const char* closing) {
  // The value must already stand in *out, because its conversion differs: appendInt for whole
  // numbers, appendReal for the reals list.
  out->append(": ");
  out->append(label);
  appendInt(out, index);
  out->append(closing);
  endLine(out);
}

void appendIndexed(std::string* out, long value, const char* label, int index, const char* closing = "") {
  appendInt(out, value);
  appendIndexedLabel(out, label, index, closing);
}

// Builds the whole file text in memory. The order of the lines, their labels and the conditions
// for optional lines are mirrored in readRecord, so a change on one side needs the same change on
// the other.
std::string formatRecord(const PresetRecord& r) {
  std::string out;
  out.append("CLASS1 : Effect Type");
  endLine(&out);
  appendReal(&out, r.version);
  out.append(": Version");
  endLine(&out);
  if (r.name) appendText(&out, *r.name);
  endLine(&out);
  // With the flag at 1, each value of the second set follows directly after its counterpart in the
  // first: "Main 0", "Main_2 0", "Main 1" and so on.
  bool second = r.doubleParamsFlag == 1;
  // Versions up to 1 have no flag line. The reader makes the same test on the version it has just
  // read and otherwise keeps the flag at 0.
  if (r.version > 1.0f) appendNumbered(&out, r.doubleParamsFlag, "Double Params Flag");
  appendNumbered(&out, r.elementCount, "Total number of elements");
  for (int i = 0; i < kPresetMainCount; ++i) {
    appendIndexed(&out, r.main[i], "Main ", i);
    if (second) appendIndexed(&out, r.main2[i], "Main_2 ", i);
  }
  // elementCount indexes fixed arrays of kPresetMaxElements rows, so it must stay within the range
  // presetFile_Create enforces.
  for (int e = 0; e < r.elementCount; ++e) {
    appendNumbered(&out, e, "Element Number");
    for (int i = 0; i < kPresetParamCount; ++i) {
      out.append("   ");
      appendIndexed(&out, r.param[e][i], "Param ", i);
      if (second) {
        out.append("   ");
        appendIndexed(&out, r.param2[e][i], "Param_2 ", i);
      }
    }
  }
  // All three counts come before the first list, which lets the reader size every list before it
  // fills one.
  appendNumbered(&out, static_cast<long>(r.integers.size()), "Number of Application Dependent Integers");
  appendNumbered(&out, static_cast<long>(r.reals.size()), "Number of Application Dependent Reals");
  appendNumbered(&out, static_cast<long>(r.strings.size()), "Number of Application Dependent Strings");
  // An integer of 1 at index 2 becomes "1: Integer[2]".
  for (size_t j = 0; j < r.integers.size(); ++j) appendIndexed(&out, r.integers[j], "Integer[", static_cast<int>(j), "]");
  for (size_t j = 0; j < r.reals.size(); ++j) {
    appendReal(&out, r.reals[j]);
    appendIndexedLabel(&out, "Real[", static_cast<int>(j), "]");
  }
  for (size_t j = 0; j < r.strings.size(); ++j) {
    out.append("String[");
    appendInt(&out, static_cast<long>(j));
    out.append("]:");
    endLine(&out);
    // A string that is not set still gets its empty line, so that the lines after it keep their
    // places. The reader turns an empty line back into an unset string.
    if (r.strings[j]) appendText(&out, *r.strings[j]);
    endLine(&out);
  }
  return out;
}

// ---- reading ----

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads lines as the C runtime's fgets into a 128-character buffer would in text mode: at most 127
// characters per read, the line feed included, CR LF taken as one line feed. Notes the first line
// that is missing or carries another line's label: the note only explains a rejection (the line
// where the file may have shifted), it never rejects a file by itself.
class LineReader {
 public:
  explicit LineReader(FILE* file) : file_(file) {}

  // False when nothing could be read (end of file).
  bool next(std::string* line) {
    line->clear();
    // The bound counts stored characters, and a CR LF pair is stored as one. Whatever lies beyond
    // it stays in the file for the next call.
    while (line->size() < 127) {
      int c = std::fgetc(file_);
      if (c == EOF) break;
      if (c == '\r') {
        // One character of look-ahead tells CR LF from a lone CR. For a lone CR the character
        // after it goes back to the stream and the CR is kept as part of the text.
        int following = std::fgetc(file_);
        if (following == '\n') c = '\n';
        else if (following != EOF) std::ungetc(following, file_);
      }
      line->push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    // An empty line still holds its line feed, so an empty result can only mean that the file has
    // ended.
    if (line->empty()) return false;
    // Counts reads, so a line longer than the buffer advances the number more than once.
    ++lineNumber_;
    return true;
  }

  // "<number>: <label>" ("%d" for an int32_t field, "%g" for a float one); the field keeps its
  // value when the line is missing or holds no number.
  template <typename Number>
  void readNumber(Number* field, const std::string& label) {
    std::string line;
    if (!nextOrMissing(&line, label)) return;
    const char* end = line.c_str() + line.size();
    Number value;
    auto parsed = std::from_chars(numberStart(line), end, value);
    if (parsed.ec == std::errc()) *field = value;
    checkLabel(parsed.ec == std::errc() ? parsed.ptr : nullptr, end, label);
  }
  // A line of fixed text ("String[0]:"), blanks around it allowed.
  void readFixed(const std::string& text) {
    std::string line;
    if (!nextOrMissing(&line, text)) return;
    if (!sameLetters(trimmed(line.c_str(), line.c_str() + line.size()), text)) noteNotTheLine(text);
  }
  // A free text line (the name, a string): nullopt when the file ends before it.
  std::optional<std::string> readText(const char* what) {
    std::string line;
    if (!nextOrMissing(&line, what)) return std::nullopt;
    // A line that filled the buffer without its line feed is cut: the rest reads as the next line.
    if (line.back() != '\n' && line.size() == 127) noteLine("line " + std::to_string(lineNumber_) + " (" + what +
                                                              ") is longer than 126 characters");
    return line;
  }
  void skip() {
    std::string line;
    next(&line);
  }

  const std::string& note() const { return note_; }

 private:
  // Leading white space and a '+' are accepted, as scanf accepts them.
  static const char* numberStart(const std::string& line) {
    // The terminating NUL of c_str() is not a blank, so the loop stops at the end of a line made
    // of blanks only, and from_chars then finds no number.
    const char* p = line.c_str();
    while (isBlank(*p)) ++p;
    // from_chars accepts a minus but no plus, so the plus is stepped over here. In "+-5" it is
    // left in place, which makes the parse fail instead of giving -5.
    if (*p == '+' && p[1] != '-') ++p;
    return p;
  }
  // Works on the half-open range from..end and gives an empty string when it holds only blanks.
  static std::string trimmed(const char* from, const char* end) {
    while (from < end && isBlank(*from)) ++from;
    while (end > from && isBlank(end[-1])) --end;
    return std::string(from, end);
  }

  bool nextOrMissing(std::string* line, const std::string& what) {
    if (next(line)) return true;
    noteLine("line " + std::to_string(lineNumber_ + 1) + " (" + what + ") is missing");
    return false;
  }
  // After the number: nothing (a bare number), or blanks, a colon, blanks and the label in any
  // letter case. afterNumber is null when the line holds no number.
  void checkLabel(const char* afterNumber, const char* end, const std::string& label) {
    if (afterNumber == nullptr) return noteNotTheLine(label);
    while (afterNumber < end && isBlank(*afterNumber)) ++afterNumber;
    if (afterNumber == end) return;
    if (*afterNumber != ':' || !sameLetters(trimmed(afterNumber + 1, end), label)) noteNotTheLine(label);
  }
  static bool sameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
  void noteNotTheLine(const std::string& what) {
    noteLine("line " + std::to_string(lineNumber_) + " is not the \"" + what + "\" line");
  }
  void noteLine(const std::string& text) {
    if (note_.empty()) note_ = text;
  }

  FILE* file_;
  int lineNumber_ = 0;
  std::string note_;
};

std::wstring widen(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  // The step through unsigned char matters where char is signed: byte 0xE9 must become code 233,
  // not a negative value widened to some other character.
  for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return text;
}

std::string withoutLineFeed(std::string line) {
  // Removes a single line feed; blanks and a lone CR belong to the text and stay.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Spells the labels as formatRecord writes them, for example "Param_2 3" or "Integer[0]".
std::string indexed(const char* label, int index, const char* closing = "") {
  return label + std::to_string(index) + closing;
}

// Steps 2 to 8 of reading; false when the file is rejected, with *rejection saying why, followed
// by the reader's note on the first odd line when there is one.
bool readRecord(LineReader& in, PresetRecord* r, std::string* rejection) {
  auto reject = [&](const std::string& why) {
    *rejection = in.note().empty() ? why : why + "; " + in.note();
    return false;
  };
  in.skip();  // "CLASS1 : Effect Type": the store checks it, the reader does not
  in.readNumber(&r->version, "Version");
  if (auto name = in.readText("the name")) r->name = widen(withoutLineFeed(*name));
  if (r->version > 1.0f) in.readNumber(&r->doubleParamsFlag, "Double Params Flag");
  r->activeSet = 1;
  bool second = r->doubleParamsFlag == 1;
  in.readNumber(&r->elementCount, "Total number of elements");
  if (r->elementCount < 0 || r->elementCount > kPresetMaxElements)
    return reject("its element count is " + std::to_string(r->elementCount) + ", outside 0.." +
                  std::to_string(kPresetMaxElements));
  for (int i = 0; i < kPresetMainCount; ++i) {
    in.readNumber(&r->main[i], indexed("Main ", i));
    if (second) in.readNumber(&r->main2[i], indexed("Main_2 ", i));
  }
  for (int e = 0; e < r->elementCount; ++e) {
    int32_t number = -1;
    in.readNumber(&number, "Element Number");
    if (number != e) return reject("element number " + std::to_string(e) + " is missing");
    for (int i = 0; i < kPresetParamCount; ++i) {
      in.readNumber(&r->param[e][i], indexed("Param ", i));
      if (second) in.readNumber(&r->param2[e][i], indexed("Param_2 ", i));
    }
  }
  int32_t integerCount = 0, realCount = 0, stringCount = 0;
  in.readNumber(&integerCount, "Number of Application Dependent Integers");
  in.readNumber(&realCount, "Number of Application Dependent Reals");
  in.readNumber(&stringCount, "Number of Application Dependent Strings");
  if (integerCount > kMaxListCount || realCount > kMaxListCount || stringCount > kMaxListCount)
    return reject("a list count is above " + std::to_string(kMaxListCount));
  if (presetFile_SetListSizes(r, integerCount, realCount, stringCount) != 0) return reject("memory ran out");
  for (size_t j = 0; j < r->integers.size(); ++j)
    in.readNumber(&r->integers[j], indexed("Integer[", static_cast<int>(j), "]"));
  for (size_t j = 0; j < r->reals.size(); ++j) in.readNumber(&r->reals[j], indexed("Real[", static_cast<int>(j), "]"));
  for (size_t j = 0; j < r->strings.size(); ++j) {
    in.readFixed(indexed("String[", static_cast<int>(j), "]:"));
    auto text = in.readText("a string");
    if (text && *text != "\n") r->strings[j] = widen(withoutLineFeed(*text));
  }
  r->lineNote = widen(in.note());
  return true;
}

}  // namespace

// The caller owns the new record and releases it with presetFile_Destroy. Whatever *slot pointed
// to before is overwritten, not released.
int presetFile_Create(PresetRecord** slot, CSlout* sink, int elementCount, float version, int doubleParamsFlag) {
  if (slot == nullptr || elementCount < 0 || elementCount > kPresetMaxElements) return 1;
  if (doubleParamsFlag != 0 && doubleParamsFlag != 1) return 1;
  // The nothrow form turns missing memory into the return value 1 instead of an exception.
  auto* record = new (std::nothrow) PresetRecord;
  if (record == nullptr) return 1;
  record->sink = sink;
  record->elementCount = elementCount;
  record->version = version;
  record->doubleParamsFlag = doubleParamsFlag;
  *slot = record;
  return 0;
}

// Earlier contents of the lists are dropped, so sizes are set before values. presetFile_SetInteger
// and presetFile_SetString never grow a list and fail for an index beyond these sizes.
int presetFile_SetListSizes(PresetRecord* record, int integerCount, int realCount, int stringCount) {
  if (record == nullptr) return 1;
  try {
    record->integers.assign(integerCount > 0 ? static_cast<size_t>(integerCount) : 0, 0);
    record->reals.assign(realCount > 0 ? static_cast<size_t>(realCount) : 0, 0.0f);
    record->strings.assign(stringCount > 0 ? static_cast<size_t>(stringCount) : 0, std::nullopt);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int presetFile_GetVersion(const PresetRecord* record, float* version) {
  if (record == nullptr) return 1;
  *version = record->version;
  return 0;
}

int presetFile_GetName(const PresetRecord* record, const wchar_t** name) {
  if (record == nullptr) return 1;
  *name = record->name ? record->name->c_str() : nullptr;
  return 0;
}

int presetFile_SetName(PresetRecord* record, const wchar_t* name) {
  if (record == nullptr) return 1;
  try {
    // Replacing the text may move it in memory, so a pointer obtained earlier from
    // presetFile_GetName must not be used afterwards.
    if (name) record->name = std::wstring(name);
    else record->name.reset();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

namespace {
// Both conditions are needed: with the flag at 0 the second set is never written to a file, so an
// active set of 2 falls back to the first.
bool usesSecondSet(const PresetRecord* record) { return record->doubleParamsFlag == 1 && record->activeSet == 2; }
}  // namespace

int presetFile_GetMain(const PresetRecord* record, int i, int* value) {
  if (record == nullptr || i < 0 || i >= kPresetMainCount) return 1;
  *value = usesSecondSet(record) ? record->main2[i] : record->main[i];
  return 0;
}

// Writes to the set presetFile_GetMain would read from, so a value set is the value read back
// while flag and active set stay the same.
int presetFile_SetMain(PresetRecord* record, int i, int value) {
  if (record == nullptr || i < 0 || i >= kPresetMainCount) return 1;
  (usesSecondSet(record) ? record->main2 : record->main)[i] = value;
  return 0;
}

int presetFile_GetInteger(const PresetRecord* record, int j, int* value) {
  if (record == nullptr || j < 0 || static_cast<size_t>(j) >= record->integers.size()) return 1;
  *value = record->integers[j];
  return 0;
}

int presetFile_SetInteger(PresetRecord* record, int j, int value) {
  if (record == nullptr || j < 0 || static_cast<size_t>(j) >= record->integers.size()) return 1;
  record->integers[j] = value;
  return 0;
}

namespace {

// Writes the record under a name of this process's own beside folder\fileName, then moves it
// there: over an existing file (replacing), or only when the name is free (*taken = 1 when not).
int writeThenMove(const PresetRecord* record, const wchar_t* folder, const wchar_t* fileName, bool replacing,
                  int* taken) {
  if (record == nullptr || folder == nullptr || fileName == nullptr) return 1;
  std::wstring path = std::wstring(folder) + L"\\" + fileName;
  // Two programs writing one preset at once each write their own temporary file.
  std::wstring temporaryPath = path + L".tmp" + std::to_wstring(platformProcessId());
  std::string bytes = formatRecord(*record);

  FILE* file = file_Open(temporaryPath.c_str(), L"wb", nullptr);
  if (file == nullptr) {
    file_ReportErrorNumber(path.c_str(), errno, record->sink);
    return 1;
  }
  errno = 0;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int writeError = errno;
  if (file_CloseWritten(file) != 0 && written) {
    written = false;
    writeError = errno;
  }
  if (!written) {
    file_Delete(temporaryPath.c_str(), nullptr);
    file_ReportErrorNumber(path.c_str(), writeError != 0 ? writeError : EIO, record->sink);
    return 1;
  }
  const int moved = replacing ? file_MoveReplacing(temporaryPath.c_str(), path.c_str(), record->sink)
                              : file_MoveNew(temporaryPath.c_str(), path.c_str(), record->sink, taken);
  if (moved != 0 || (!replacing && *taken)) file_Delete(temporaryPath.c_str(), nullptr);
  return moved;
}

}  // namespace

int presetFile_Write(const PresetRecord* record, const wchar_t* folder, const wchar_t* fileName) {
  return writeThenMove(record, folder, fileName, true, nullptr);
}

int presetFile_WriteNew(const PresetRecord* record, const wchar_t* folder, const wchar_t* fileName, int* taken) {
  if (taken == nullptr) return 1;
  *taken = 0;
  return writeThenMove(record, folder, fileName, false, taken);
}

int presetFile_Read(PresetRecord** slot, const wchar_t* path, CSlout* sink, std::wstring* rejection) {
  if (slot == nullptr) return 1;
  // Cleared first, so an empty text after a failure tells the caller that no file content was
  // rejected, for example because the file did not open.
  if (rejection) rejection->clear();
  PresetRecord* record = nullptr;
  // Starting from zeros gives each field a defined value when its line is missing or holds no
  // number.
  if (presetFile_Create(&record, sink, 0, 0.0f, 0) != 0) return 1;
  FILE* file = file_Open(path, L"rb", sink);
  if (file == nullptr) {
    presetFile_Destroy(&record);
    return 1;
  }
  LineReader in(file);
  bool accepted;
  std::string why;
  // Reading builds strings and may run out of memory. Catching that here lets the file be closed
  // and the record released on the same path as any other rejection.
  try {
    accepted = readRecord(in, record, &why);
  } catch (const std::bad_alloc&) {
    accepted = false;
    why = "memory ran out";
  }
  std::fclose(file);
  if (!accepted) {
    if (rejection) *rejection = widen(why);
    presetFile_Destroy(&record);
    return 1;
  }
  *slot = record;
  return 0;
}

bool presetFile_IsPresetFile(const wchar_t* path, CSlout* sink) {
  // A folder is refused by its own test, before an attempt is made to open the path as a file.
  if (path == nullptr || !file_Exists(path) || folder_Exists(path)) return false;
  FILE* file = file_Open(path, L"rb", sink);
  if (file == nullptr) return false;
  std::string line;
  LineReader(file).next(&line);
  std::fclose(file);
  // A first line of nothing but blanks has no word and is refused, even if "CLASS1" stands on the
  // second.
  size_t start = line.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string::npos) return false;
  size_t end = line.find_first_of(" \t\r\n\v\f", start);
  // The whole word is compared: "CLASS1 : Effect Type" matches, while "CLASS1:" and "CLASS10" do
  // not.
  return line.compare(start, end == std::string::npos ? std::string::npos : end - start, "CLASS1") == 0;
}

int presetFile_Destroy(PresetRecord** slot) {
  if (slot == nullptr) return 1;
  delete *slot;
  *slot = nullptr;
  return 0;
}

// Adding 0.5 before the cast cuts off the fraction makes it round: 0.5 gives 63.5 + 0.5 = 64, and
// 1.0 gives 127.5, cut to 127.
int presetFile_PositionToLevel(float position) { return static_cast<int>(position * 127.0f + 0.5f); }

int presetFile_LevelToPosition(int level, float* position) {
  // On failure *position is left as it was.
  if (level < 0 || level > 127) return 1;
  *position = static_cast<float>(level) / 127.0f;
  return 0;
}
