// The preset file format: record, accessors, writer and reader.
//
// Numbers go through std::to_chars / std::from_chars, which use the C conventions and never consult
// the process locale (another component in the player's process may switch it to a decimal comma).
#include "presets/preset_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>

#include "common/file_helpers.h"

namespace {

// Counts above this are taken for a damaged file: preset files carry a handful of values.
constexpr long kMaxListCount = 4096;

// ---- writing ----

// One byte per character; what a line cannot hold (codes above 255, line ends) becomes '?'.
void appendText(std::string* out, const std::wstring& text) {
  size_t n = text.size() < kPresetMaxLineText ? text.size() : kPresetMaxLineText;
  for (size_t i = 0; i < n; ++i) {
    auto code = static_cast<uint32_t>(text[i]);
    bool storable = code >= 1 && code <= 255 && code != '\n' && code != '\r';
    out->push_back(storable ? static_cast<char>(code) : '?');
  }
}

void appendInt(std::string* out, long value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out->append(buffer, result.ptr);
}

// "%g": six significant digits, the shorter of fixed and exponent form.
void appendReal(std::string* out, float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
  out->append(buffer, result.ptr);
}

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

std::string formatRecord(const PresetRecord& r) {
  std::string out;
  out.append("CLASS1 : Effect Type");
  endLine(&out);
  appendReal(&out, r.version);
  out.append(": Version");
  endLine(&out);
  if (r.name) appendText(&out, *r.name);
  endLine(&out);
  bool second = r.doubleParamsFlag == 1;
  if (r.version > 1.0f) appendNumbered(&out, r.doubleParamsFlag, "Double Params Flag");
  appendNumbered(&out, r.elementCount, "Total number of elements");
  for (int i = 0; i < kPresetMainCount; ++i) {
    appendIndexed(&out, r.main[i], "Main ", i);
    if (second) appendIndexed(&out, r.main2[i], "Main_2 ", i);
  }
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
  appendNumbered(&out, static_cast<long>(r.integers.size()), "Number of Application Dependent Integers");
  appendNumbered(&out, static_cast<long>(r.reals.size()), "Number of Application Dependent Reals");
  appendNumbered(&out, static_cast<long>(r.strings.size()), "Number of Application Dependent Strings");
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
    if (r.strings[j]) appendText(&out, *r.strings[j]);
    endLine(&out);
  }
  return out;
}

// ---- reading ----

// Reads lines as the C runtime's fgets into a 128-character buffer would in text mode: at most 127
// characters per read, the line feed included, CR LF taken as one line feed.
class LineReader {
 public:
  explicit LineReader(FILE* file) : file_(file) {}

  // False when nothing could be read (end of file).
  bool next(std::string* line) {
    line->clear();
    while (line->size() < 127) {
      int c = std::fgetc(file_);
      if (c == EOF) break;
      if (c == '\r') {
        int following = std::fgetc(file_);
        if (following == '\n') c = '\n';
        else if (following != EOF) std::ungetc(following, file_);
      }
      line->push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return !line->empty();
  }

  // "%d" of the next line; the field keeps its value when the line is missing or holds no number.
  void readInt(int32_t* field) {
    std::string line;
    if (next(&line)) parseInt(line, field);
  }
  void readReal(float* field) {
    std::string line;
    if (next(&line)) parseReal(line, field);
  }
  void skip() {
    std::string line;
    next(&line);
  }

 private:
  // Leading white space and a '+' are accepted, as scanf accepts them.
  static const char* numberStart(const std::string& line) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    if (*p == '+' && p[1] != '-') ++p;
    return p;
  }
  static void parseInt(const std::string& line, int32_t* field) {
    const char* p = numberStart(line);
    int32_t value;
    if (std::from_chars(p, line.c_str() + line.size(), value).ec == std::errc()) *field = value;
  }
  static void parseReal(const std::string& line, float* field) {
    const char* p = numberStart(line);
    float value;
    if (std::from_chars(p, line.c_str() + line.size(), value).ec == std::errc()) *field = value;
  }

  FILE* file_;
};

std::wstring widen(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return text;
}

std::string withoutLineFeed(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Steps 2 to 8 of reading; false when the file is rejected.
bool readRecord(LineReader& in, PresetRecord* r) {
  std::string line;
  in.skip();  // "CLASS1 : Effect Type": the store checks it, the reader does not
  in.readReal(&r->version);
  if (in.next(&line)) r->name = widen(withoutLineFeed(line));
  if (r->version > 1.0f) in.readInt(&r->doubleParamsFlag);
  r->activeSet = 1;
  bool second = r->doubleParamsFlag == 1;
  in.readInt(&r->elementCount);
  if (r->elementCount < 0 || r->elementCount > kPresetMaxElements) return false;
  for (int i = 0; i < kPresetMainCount; ++i) {
    in.readInt(&r->main[i]);
    if (second) in.readInt(&r->main2[i]);
  }
  for (int e = 0; e < r->elementCount; ++e) {
    int32_t number = -1;
    in.readInt(&number);
    if (number != e) return false;
    for (int i = 0; i < kPresetParamCount; ++i) {
      in.readInt(&r->param[e][i]);
      if (second) in.readInt(&r->param2[e][i]);
    }
  }
  int32_t integerCount = 0, realCount = 0, stringCount = 0;
  in.readInt(&integerCount);
  in.readInt(&realCount);
  in.readInt(&stringCount);
  if (integerCount > kMaxListCount || realCount > kMaxListCount || stringCount > kMaxListCount) return false;
  if (presetFile_SetListSizes(r, integerCount, realCount, stringCount) != 0) return false;
  for (int32_t& value : r->integers) in.readInt(&value);
  for (float& value : r->reals) in.readReal(&value);
  for (auto& text : r->strings) {
    in.skip();  // "String[%d]:"
    if (in.next(&line) && line != "\n") text = widen(withoutLineFeed(line));
  }
  return true;
}

}  // namespace

int presetFile_Create(PresetRecord** slot, CSlout* sink, int elementCount, float version, int doubleParamsFlag) {
  if (slot == nullptr || elementCount < 0 || elementCount > kPresetMaxElements) return 1;
  if (doubleParamsFlag != 0 && doubleParamsFlag != 1) return 1;
  auto* record = new (std::nothrow) PresetRecord;
  if (record == nullptr) return 1;
  record->sink = sink;
  record->elementCount = elementCount;
  record->version = version;
  record->doubleParamsFlag = doubleParamsFlag;
  *slot = record;
  return 0;
}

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
    if (name) record->name = std::wstring(name);
    else record->name.reset();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

namespace {
bool usesSecondSet(const PresetRecord* record) { return record->doubleParamsFlag == 1 && record->activeSet == 2; }
}  // namespace

int presetFile_GetMain(const PresetRecord* record, int i, int* value) {
  if (record == nullptr || i < 0 || i >= kPresetMainCount) return 1;
  *value = usesSecondSet(record) ? record->main2[i] : record->main[i];
  return 0;
}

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

int presetFile_SetString(PresetRecord* record, int j, const wchar_t* text) {
  if (record == nullptr || j < 0 || static_cast<size_t>(j) >= record->strings.size()) return 1;
  try {
    if (text) record->strings[j] = std::wstring(text);
    else record->strings[j].reset();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int presetFile_Write(const PresetRecord* record, const wchar_t* folder, const wchar_t* fileName) {
  if (record == nullptr || folder == nullptr || fileName == nullptr) return 1;
  std::wstring path = std::wstring(folder) + L"\\" + fileName;
  std::wstring temporaryPath = path + L".tmp";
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
  if (file_MoveReplacing(temporaryPath.c_str(), path.c_str(), record->sink) != 0) {
    file_Delete(temporaryPath.c_str(), nullptr);
    return 1;
  }
  return 0;
}

int presetFile_Read(PresetRecord** slot, const wchar_t* path, CSlout* sink) {
  if (slot == nullptr) return 1;
  PresetRecord* record = nullptr;
  if (presetFile_Create(&record, sink, 0, 0.0f, 0) != 0) return 1;
  FILE* file = file_Open(path, L"rb", sink);
  if (file == nullptr) {
    presetFile_Destroy(&record);
    return 1;
  }
  LineReader in(file);
  bool accepted;
  try {
    accepted = readRecord(in, record);
  } catch (const std::bad_alloc&) {
    accepted = false;
  }
  std::fclose(file);
  if (!accepted) {
    presetFile_Destroy(&record);
    return 1;
  }
  *slot = record;
  return 0;
}

bool presetFile_IsPresetFile(const wchar_t* path, CSlout* sink) {
  if (path == nullptr || !file_Exists(path) || folder_Exists(path)) return false;
  FILE* file = file_Open(path, L"rb", sink);
  if (file == nullptr) return false;
  std::string line;
  LineReader(file).next(&line);
  std::fclose(file);
  size_t start = line.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string::npos) return false;
  size_t end = line.find_first_of(" \t\r\n\v\f", start);
  return line.compare(start, end == std::string::npos ? std::string::npos : end - start, "CLASS1") == 0;
}

int presetFile_Destroy(PresetRecord** slot) {
  if (slot == nullptr) return 1;
  delete *slot;
  *slot = nullptr;
  return 0;
}

int presetFile_PositionToLevel(float position) { return static_cast<int>(position * 127.0f + 0.5f); }

int presetFile_LevelToPosition(int level, float* position) {
  if (level < 0 || level > 127) return 1;
  *position = static_cast<float>(level) / 127.0f;
  return 0;
}
