// Native (Linux) implementation of the platform seam: an in-memory registry, recorded window
// messages and message boxes, and special folders below a temporary root. Used by the unit tests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/platform_native.h"
#include "common/text_utils.h"

namespace {

// Registry key names compare without case, as on Windows. The comparator is transparent so a
// lookup by string_view allocates nothing (the audio path reads the registry on every block).
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      wint_t ca = std::towlower(a[i]), cb = std::towlower(b[i]);
      if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
  }
};

struct NativeKey {
  bool hasValue = false;
  std::vector<uint8_t> bytes;  // UTF-16LE bytes as the registry holds them
};

struct NativeState {
  std::mutex mutex;
  std::map<std::wstring, NativeKey, NoCaseLess> keys[5];
  int failQueries = 0;
  std::map<std::wstring, uint32_t> messageNumbers;
  std::vector<std::pair<std::wstring, std::wstring>> windows;  // class, title; handle = index + 1
  std::vector<NativePostedMessage> posted;
  std::vector<NativeMessageBox> boxes;
  std::map<int, std::wstring> folders;
  std::function<uint32_t(const std::wstring&)> processHandler;
  std::vector<std::wstring> processCommandLines;
  NativeState() { posted.reserve(1 << 16); }
};

NativeState& state() {
  static NativeState s;
  return s;
}

bool validRoot(int root) { return root >= kRootClassesRoot && root <= kRootCurrentUser; }

std::string toNativePath(const wchar_t* path) {
  std::wstring w(path);
  for (auto& c : w)
    if (c == L'\\') c = L'/';
  char buffer[4096];
  if (textWideToUtf8(w.c_str(), buffer, sizeof buffer) != 0) return std::string();
  return buffer;
}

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
void countPlatformCall() { ++tPlatformCalls; }

}  // namespace

uint64_t nativePlatformCallsOnThisThread() { return tPlatformCalls; }

int platformRegOpenForQuery(int root, const wchar_t* path, PlatformKey* key) {
  countPlatformCall();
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

int platformRegCreate(int root, const wchar_t* path, PlatformKey* key) {
  countPlatformCall();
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
  countPlatformCall();
  auto* open = static_cast<NativeKey*>(key);
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.failQueries > 0) {
    --s.failQueries;
    return 1;
  }
  if (!open->hasValue) return kRegValueAbsent;
  const std::vector<uint8_t>& bytes = open->bytes;
  if (bytes.size() > bufferBytes) return kRegValueTooLong;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) buffer[i / 2] = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
  *storedBytes = static_cast<uint32_t>(bytes.size() & ~size_t{1});
  return 0;
}

int platformRegSetDefault(PlatformKey key, const wchar_t* text) {
  countPlatformCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  storeText(*static_cast<NativeKey*>(key), text);
  return 0;
}

int platformRegClose(PlatformKey) {
  countPlatformCall();
  countPlatformCall();
  return 0;
}

int platformRegDeleteTree(int root, const wchar_t* path) {
  countPlatformCall();
  if (!validRoot(root) || path == nullptr) return 1;
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::wstring prefix = std::wstring(path) + L"\\";
  auto& keys = s.keys[root];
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
  countPlatformCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.messageNumbers.find(name);
  if (it != s.messageNumbers.end()) return it->second;
  uint32_t number = 0xC000 + static_cast<uint32_t>(s.messageNumbers.size());
  s.messageNumbers.emplace(name, number);
  return number;
}

void* platformFindWindow(const wchar_t* className, const wchar_t* title) {
  countPlatformCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (size_t i = 0; i < s.windows.size(); ++i) {
    if (className && s.windows[i].first != className) continue;
    if (title && s.windows[i].second != title) continue;
    return reinterpret_cast<void*>(i + 1);
  }
  return nullptr;
}

int platformPostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  countPlatformCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (window == nullptr) return 1;
  s.posted.push_back({window, message, wParam, lParam});
  return 0;
}

int platformMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t style) {
  countPlatformCall();
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.boxes.push_back({text ? text : L"", caption ? caption : L"(default)", style});
  return 1;  // IDOK
}

int platformModuleFolder(void* module, wchar_t* folder, size_t units) {
  countPlatformCall();
  if (units > 0) folder[0] = 0;
  return 1;
}

bool platformLogShownDialog(const wchar_t*, const wchar_t*) { return false; }

int platformGetSpecialFolder(int folder, bool create, wchar_t* path, size_t pathUnits) {
  countPlatformCall();
  std::wstring result;
  {
    NativeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.folders.find(folder);
    if (it != s.folders.end()) {
      result = it->second;
    } else {
      result = L"/tmp/ryn-native-" + std::to_wstring(getpid()) + L"\\folder" + std::to_wstring(folder);
    }
  }
  if (create) {
    // Create the chain of folders, as the shell does for its own folders.
    for (size_t i = 1; i <= result.size(); ++i)
      if (i == result.size() || result[i] == L'\\' || result[i] == L'/')
        ::mkdir(toNativePath(result.substr(0, i).c_str()).c_str(), 0777);
  }
  if (result.size() + 1 > pathUnits) return 1;
  std::wcsncpy(path, result.c_str(), pathUnits);
  return 0;
}

FILE* platformOpenFile(const wchar_t* path, const wchar_t* mode) {
  countPlatformCall();
  char narrowMode[16];
  if (textWideToUtf8(mode, narrowMode, sizeof narrowMode) != 0) return nullptr;
  std::string native = toNativePath(path);
  if (native.empty()) return nullptr;
  return std::fopen(native.c_str(), narrowMode);
}

int platformCreateFolder(const wchar_t* path) {
  countPlatformCall();
  countPlatformCall();
  return ::mkdir(toNativePath(path).c_str(), 0777) == 0 ? 0 : 1;
}

bool platformFolderExists(const wchar_t* path) {
  countPlatformCall();
  struct stat st;
  return ::stat(toNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int platformDeleteFile(const wchar_t* path) {
  countPlatformCall();
  countPlatformCall();
  return ::unlink(toNativePath(path).c_str()) == 0 ? 0 : 1;
}

bool platformPathExists(const wchar_t* path) {
  countPlatformCall();
  struct stat st;
  return ::stat(toNativePath(path).c_str(), &st) == 0;
}

int platformCopyFile(const wchar_t* source, const wchar_t* destination) {
  countPlatformCall();
  FILE* in = std::fopen(toNativePath(source).c_str(), "rb");
  if (in == nullptr) return 1;
  FILE* out = std::fopen(toNativePath(destination).c_str(), "wb");
  if (out == nullptr) {
    int saved = errno;
    std::fclose(in);
    errno = saved;
    return 1;
  }
  char buffer[8192];
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
  ok = ok && !std::ferror(in);
  int saved = errno;
  std::fclose(in);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) errno = saved != 0 ? saved : EIO;
  return ok ? 0 : 1;
}

int platformMoveFileReplacing(const wchar_t* source, const wchar_t* destination) {
  countPlatformCall();
  return std::rename(toNativePath(source).c_str(), toNativePath(destination).c_str()) == 0 ? 0 : 1;
}

// A hard link claims the name atomically (it fails when the name exists); the source name goes after.
int platformMoveFileNew(const wchar_t* source, const wchar_t* destination) {
  countPlatformCall();
  const std::string from = toNativePath(source);
  if (::link(from.c_str(), toNativePath(destination).c_str()) != 0) return errno == EEXIST ? kPathTaken : 1;
  return ::unlink(from.c_str()) == 0 ? 0 : 1;
}

uint32_t platformProcessId() {
  countPlatformCall();
  return static_cast<uint32_t>(::getpid());
}

int platformRemoveFolder(const wchar_t* path) {
  countPlatformCall();
  countPlatformCall();
  return ::rmdir(toNativePath(path).c_str()) == 0 ? 0 : 1;
}

void platformLastErrorText(wchar_t* text, size_t units) {
  countPlatformCall();
  if (textUtf8ToWide(std::strerror(errno), text, units) != 0 && units > 0) text[0] = 0;
  textCutTrailingLineEnds(text);
}

int platformListFolder(const wchar_t* path, std::vector<PlatformFolderEntry>* entries) {
  countPlatformCall();
  std::string native = toNativePath(path);
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return 1;
  entries->clear();
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    bool isFolder = ::stat((native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    wchar_t wide[1024];
    if (textUtf8ToWide(name.c_str(), wide, 1024) != 0) continue;
    entries->push_back({wide, isFolder});
  }
  ::closedir(dir);
  return 0;
}

int platformFileNewestTime(const wchar_t* path, int64_t* time) {
  countPlatformCall();
  std::string native = toNativePath(path);
  FILE* f = std::fopen(native.c_str(), "rb");
  if (f == nullptr) return 1;
  std::fclose(f);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return 1;
  int64_t written = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  int64_t changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  *time = written > changed ? written : changed;
  return 0;
}

int platformRunProcess(const wchar_t* commandLine, uint32_t* exitCode) {
  countPlatformCall();
  std::function<uint32_t(const std::wstring&)> handler;
  {
    NativeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.processCommandLines.emplace_back(commandLine);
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
  s.failQueries = 0;
}

void nativeRegistrySetRawBytes(int root, const wchar_t* path, const std::vector<uint8_t>& bytes) {
  PlatformKey key;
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
  s.failQueries = count;
}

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
  return s.keys[root].find(std::wstring_view(path)) != s.keys[root].end();
}

void* nativeCreateWindow(const wchar_t* className, const wchar_t* title) {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.windows.emplace_back(className, title ? title : L"");
  return reinterpret_cast<void*>(s.windows.size());
}

void nativeWindowsReset() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.windows.clear();
  s.posted.clear();
}

std::vector<NativePostedMessage> nativeTakePostedMessages() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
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
  s.processHandler = std::move(handler);
}

std::vector<std::wstring> nativeTakeProcessCommandLines() {
  NativeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::wstring> out;
  out.swap(s.processCommandLines);
  return out;
}

// ---- ANSI code page: Latin-1 in the native build ----

int textAnsiToWide(const char* in, wchar_t* out, size_t outUnits) {
  size_t n = std::strlen(in);
  if (n + 1 > outUnits) return 1;
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[i]));
  return 0;
}

int textWideToAnsi(const wchar_t* in, char* out, size_t outBytes) {
  size_t n = std::wcslen(in);
  if (n + 1 > outBytes) return 1;
  for (size_t i = 0; i <= n; ++i) out[i] = in[i] <= 0xFF ? static_cast<char>(in[i]) : '?';
  return 0;
}
