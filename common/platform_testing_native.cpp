// The tests' fake of the native platform seam's system half: an in-memory registry, recorded
// window messages, message boxes and process starts, special folders below a temporary root, and
// the probe that counts the seam's calls per thread. Linked only into test programs, benchmarks
// and fuzz targets (the product's native seam is platform_native.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/platform_native_support.h"
#include "common/platform_testing.h"

namespace {

// Registry key names compare without case, as on Windows. The comparator is transparent so a
// lookup by string_view allocates nothing.
struct NoCaseLess {
  using is_transparent = void;
  // Orders by the first character that differs after lower-casing; when one name is the start of
  // the other, the shorter comes first. Two names are the same key when neither is less than the
  // other, as with "SOFTWARE\Ryn" and "software\ryn".
  bool operator()(std::wstring_view a, std::wstring_view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      wint_t ca = std::towlower(a[i]), cb = std::towlower(b[i]);
      if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
  }
};

// A key without a value differs from one whose value has zero bytes: parents created on the way to
// a deeper key have hasValue false, and a query then reports kRegValueAbsent.
struct NativeKey {
  bool hasValue = false;
  std::vector<uint8_t> bytes;  // UTF-16LE bytes as the registry holds them
};

// One mutex guards all of this. It is not recursive, so code that holds it must not call another
// function here that locks it.
struct NativeState {
  std::mutex mutex;
  // Indexed directly by the root numbers 1 to 4, so slot 0 stays empty.
  std::map<std::wstring, NativeKey, NoCaseLess> keys[5];
  int failQueries = 0;
  std::map<std::wstring, uint32_t> messageNumbers;
  std::vector<std::pair<std::wstring, std::wstring>> windows;  // class, title; handle = index + 1
  std::vector<NativePostedMessage> posted;
  std::vector<NativeMessageBox> boxes;
  std::map<int, std::wstring> folders;
  std::function<uint32_t(const std::wstring&)> processHandler;
  std::vector<std::wstring> processCommandLines;
  // Room for 65536 messages up front, so that posting allocates nothing until they are used up.
  NativeState() { posted.reserve(1 << 16); }
};

NativeState& state() {
  static NativeState s;
  return s;
}

// Must pass before root is used as an index into keys.
bool validRoot(int root) { return root >= kRootClassesRoot && root <= kRootCurrentUser; }

// Writes each character as two bytes, low byte first: "Hi" becomes 48 00 69 00 00 00. The loop
// ends only after the zero is stored, so the terminator is part of the value.
void storeText(NativeKey& key, const wchar_t* text) {
  key.hasValue = true;
  key.bytes.clear();
  for (const wchar_t* p = text;; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    key.bytes.push_back(static_cast<uint8_t>(c & 0xff));
    key.bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xff));
    if (c == 0) break;
  }
}

// Calls of the seam made by the calling thread (the probe behind nativePlatformCallsOnThisThread).
thread_local uint64_t tPlatformCalls = 0;

}  // namespace

// The counter is thread-local, so it needs no lock and one thread's calls do not disturb another's
// measurement.
void platformNativeCountCall() { ++tPlatformCalls; }

uint64_t nativePlatformCallsOnThisThread() { return tPlatformCalls; }

int platformRegOpenForQuery(int root, const wchar_t* path, PlatformKey* key) {
  platformNativeCountCall();
  if (!validRoot(root) || path == nullptr) return 1;
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.keys[root].find(std::wstring_view(path));
  if (it == s.keys[root].end()) return 1;
  // A key handle is the map node itself: map nodes never move, and opening allocates nothing.
  // Tests never reset the registry while a key is open.
  *key = &it->second;
  return 0;
}

// For "A\B\C" the loop stops at 1, 3 and 5 and adds "A", "A\B" and "A\B\C" where missing. Keys
// that exist keep their values.
int platformRegCreate(int root, const wchar_t* path, PlatformKey* key) {
  platformNativeCountCall();
  if (!validRoot(root) || path == nullptr) return 1;
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Create every parent, as RegCreateKeyEx does.
  std::wstring full(path);
  for (size_t i = 0; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == L'\\') {
      std::wstring part = full.substr(0, i);
      if (!part.empty() && s.keys[root].find(std::wstring_view(part)) == s.keys[root].end())
        s.keys[root].emplace(part, NativeKey{});
    }
  }
  *key = &s.keys[root].find(std::wstring_view(full))->second;
  return 0;
}

int platformRegQueryDefault(PlatformKey key, wchar_t* buffer, uint32_t bufferBytes, uint32_t* storedBytes) {
  platformNativeCountCall();
  auto* open = static_cast<NativeKey*>(key);
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Checked before the value is looked at, so an injected failure hides even an absent value; each
  // one is used up by one query.
  if (s.failQueries > 0) {
    --s.failQueries;
    return 1;
  }
  if (!open->hasValue) return kRegValueAbsent;
  const std::vector<uint8_t>& bytes = open->bytes;
  // Compares the full byte count, and a value of exactly bufferBytes fits. When it is too long,
  // neither buffer nor *storedBytes is touched.
  if (bytes.size() > bufferBytes) return kRegValueTooLong;
  // Joins byte pairs, low byte first. A planted value may have an odd length: of 5 bytes, two
  // units are copied, the last byte is dropped and 4 is reported.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) buffer[i / 2] = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
  *storedBytes = static_cast<uint32_t>(bytes.size() & ~size_t{1});
  return 0;
}

int platformRegSetDefault(PlatformKey key, const wchar_t* text) {
  platformNativeCountCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  storeText(*static_cast<NativeKey*>(key), text);
  return 0;
}

// A handle only points at a map node and owns nothing, so there is nothing to release.
int platformRegClose(PlatformKey) {
  platformNativeCountCall();
  platformNativeCountCall();
  return 0;
}

int platformRegDeleteTree(int root, const wchar_t* path) {
  platformNativeCountCall();
  if (!validRoot(root) || path == nullptr) return 1;
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The added backslash keeps siblings apart: deleting "Ryn" removes "Ryn\Sub" but not "Ryn2".
  std::wstring prefix = std::wstring(path) + L"\\";
  auto& keys = s.keys[root];
  // Scans the whole root, because other names can sort between a key and its subkeys: "A B" comes
  // between "A" and "A\B", a space being less than a backslash. Erasing a node ends the life of
  // handles to it.
  for (auto it = keys.begin(); it != keys.end();) {
    bool below = !NoCaseLess()(it->first, path) && !NoCaseLess()(path, it->first);
    below = below || (it->first.size() > prefix.size() &&
                      !NoCaseLess()(std::wstring_view(it->first).substr(0, prefix.size()), prefix) &&
                      !NoCaseLess()(prefix, std::wstring_view(it->first).substr(0, prefix.size())));
    it = below ? keys.erase(it) : std::next(it);
  }
  return 0;
}

uint32_t platformRegisterWindowMessage(const wchar_t* name) {
  platformNativeCountCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.messageNumbers.find(name);
  if (it != s.messageNumbers.end()) return it->second;
  // The first name gets 0xC000, the next 0xC001, in the range Windows uses for registered
  // messages. Names are not removed by any reset, so a number keeps its meaning for the whole run.
  uint32_t number = 0xC000 + static_cast<uint32_t>(s.messageNumbers.size());
  s.messageNumbers.emplace(name, number);
  return number;
}

// A null class or title matches any window, and the oldest match wins.
void* platformFindWindow(const wchar_t* className, const wchar_t* title) {
  platformNativeCountCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (size_t i = 0; i < s.windows.size(); ++i) {
    if (className && s.windows[i].first != className) continue;
    if (title && s.windows[i].second != title) continue;
    // Index plus one, so that the first window's handle is not null.
    return reinterpret_cast<void*>(i + 1);
  }
  return nullptr;
}

int platformPostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  platformNativeCountCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Any other handle is accepted without looking it up among the fake windows.
  if (window == nullptr) return 1;
  s.posted.push_back({window, message, wParam, lParam});
  return 0;
}

int platformMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t style) {
  platformNativeCountCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.boxes.push_back({text ? text : L"", caption ? caption : L"(default)", style});
  return 1;  // IDOK
}

int platformModuleFolder(void*, wchar_t* folder, size_t units) {
  platformNativeCountCall();
  if (units > 0) folder[0] = 0;
  return 1;
}

bool platformLogShownDialog(const wchar_t*, const wchar_t*) { return false; }

int platformGetSpecialFolder(int folder, bool create, wchar_t* path, size_t pathUnits) {
  platformNativeCountCall();
  std::wstring result;
  {
    NativeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.folders.find(folder);
    if (it != s.folders.end()) {
      result = it->second;
    } else {
      // For process 42 and folder 5 this gives "/tmp/ryn-native-42\folder5"; platformNativePath
      // later turns the backslash into '/'.
      result = L"/tmp/ryn-native-" + std::to_wstring(getpid()) + L"\\folder" + std::to_wstring(folder);
    }
  }
  // Results of mkdir are not checked, since it also fails for the parts of the chain that exist
  // already. The folders are made even if the path then turns out not to fit.
  if (create) {
    // Create the chain of folders, as the shell does for its own folders.
    for (size_t i = 1; i <= result.size(); ++i)
      if (i == result.size() || result[i] == L'\\' || result[i] == L'/')
        ::mkdir(platformNativePath(result.substr(0, i).c_str()).c_str(), 0777);
  }
  if (result.size() + 1 > pathUnits) return 1;
  // The check above leaves room for the terminator, which wcsncpy writes when it pads the rest
  // with zeros.
  std::wcsncpy(path, result.c_str(), pathUnits);
  return 0;
}

int platformRunProcess(const wchar_t* commandLine, uint32_t* exitCode) {
  platformNativeCountCall();
  std::function<uint32_t(const std::wstring&)> handler;
  {
    NativeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.processCommandLines.emplace_back(commandLine);
    // The handler is copied under the lock and called after its release, so it may use the seam
    // itself without a deadlock.
    handler = s.processHandler;
  }
  *exitCode = handler ? handler(commandLine) : 0;
  return 0;
}

// ---- test controls ----

void nativeRegistryReset() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& k : s.keys) k.clear();
  // Drops failures still waiting, so they do not reach the next test.
  s.failQueries = 0;
}

void nativeRegistrySetRawBytes(int root, const wchar_t* path, const std::vector<uint8_t>& bytes) {
  PlatformKey key;
  // Creation takes the lock itself, so it must finish before the block below locks. This call and
  // the close add three to the thread's call count.
  if (platformRegCreate(root, path, &key) != 0) return;
  {
    NativeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    NativeKey& k = s.keys[root].find(std::wstring_view(path))->second;
    k.hasValue = true;
    k.bytes = bytes;
  }
  platformRegClose(key);
}

void nativeRegistryFailQueries(int count) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Replaces the remaining count and does not add to it.
  s.failQueries = count;
}

// Reads up to the first zero unit, whereas platformRegQueryDefault hands over what follows it too.
// The root is used as an index unchecked, so it must be one of the PlatformRoot values.
bool nativeRegistryGet(int root, const wchar_t* path, std::wstring* text) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.keys[root].find(std::wstring_view(path));
  if (it == s.keys[root].end() || !it->second.hasValue) return false;
  text->clear();
  const auto& b = it->second.bytes;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(b[i] | (b[i + 1] << 8));
    if (c == 0) break;
    text->push_back(c);
  }
  return true;
}

bool nativeRegistryKeyExists(int root, const wchar_t* path) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Also true for keys that exist only as parents and hold no value.
  return s.keys[root].find(std::wstring_view(path)) != s.keys[root].end();
}

void* nativeCreateWindow(const wchar_t* className, const wchar_t* title) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.windows.emplace_back(className, title ? title : L"");
  // The size after the append equals the new index plus one, the same handle platformFindWindow
  // returns.
  return reinterpret_cast<void*>(s.windows.size());
}

void nativeWindowsReset() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Handles start again at 1 afterwards, so one kept from before may name a new window.
  s.windows.clear();
  s.posted.clear();
}

std::vector<NativePostedMessage> nativeTakePostedMessages() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Copied and then cleared, not swapped out as the boxes are, so that posted keeps its reserved
  // room.
  std::vector<NativePostedMessage> out(s.posted.begin(), s.posted.end());
  s.posted.clear();
  return out;
}

std::vector<NativeMessageBox> nativeTakeMessageBoxes() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<NativeMessageBox> out;
  out.swap(s.boxes);
  return out;
}

void nativeSetSpecialFolder(int folder, const std::wstring& path) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.folders[folder] = path;
}

void nativeSetProcessHandler(std::function<uint32_t(const std::wstring& commandLine)> handler) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An empty function removes the handler, and processes report exit code 0 again.
  s.processHandler = std::move(handler);
}

std::vector<std::wstring> nativeTakeProcessCommandLines() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::wstring> out;
  out.swap(s.processCommandLines);
  return out;
}

