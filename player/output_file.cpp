// The player's output file (see output_file.h).
#include "player/output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "player/track.h"

namespace {

std::string systemErrorText(DWORD code) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                      sizeof text, nullptr);
  std::string out(text, length);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out.empty() ? "error " + std::to_string(code) : out;
}

// A batch for the writing thread is handed over once it holds this many samples (1 MiB).
constexpr size_t kBatchSamples = 256 * 1024;

// Less free space than this on the destination's disk after a failed write means it is full.
constexpr ULONGLONG kFullDiskBytes = 1 << 20;

void clearErrors() {
  errno = 0;
  SetLastError(ERROR_SUCCESS);
}

// The reason of a failed write or open. The C library's errno does not tell a full disk reliably
// under every runtime (it may say "Invalid argument"), so the disk's free space is asked first.
std::string failureText(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
  ULARGE_INTEGER freeBytes;
  if (GetDiskFreeSpaceExW(folder.c_str(), &freeBytes, nullptr, nullptr) && freeBytes.QuadPart < kFullDiskBytes)
    return "No space left on device";
  if (errno != 0) return std::strerror(errno);
  return systemErrorText(GetLastError());
}

// Volume serial number and file index of an existing file.
bool fileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace

bool sameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return fileIdentity(a, first) && fileIdentity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool OutputFile::fail(const std::string& what, const std::string& reason) {
  if (error_.empty()) error_ = what + " '" + toUtf8(path_) + "': " + reason;
  discard();
  return false;
}

void OutputFile::discard() {
  stopWriting();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_path_.empty()) DeleteFileW(temporary_path_.c_str());
  temporary_path_.clear();
}

bool OutputFile::open(const std::wstring& path, const std::vector<std::wstring>& inputs, unsigned channels,
                      unsigned rateHz) {
  path_ = path;
  error_.clear();
  for (const std::wstring& input : inputs)
    if (sameFile(path, input)) return fail("refusing to write", "it is also an input (" + toUtf8(input) + ")");
  // In the destination's folder, so that the rename at the end replaces the file in one step.
  temporary_path_ = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".partial";
  clearErrors();
  file_ = _wfopen(temporary_path_.c_str(), L"wb");
  if (file_ == nullptr) {
    const std::string reason = failureText(temporary_path_);
    temporary_path_.clear();  // nothing to remove
    return fail("cannot write", reason);
  }
  if (!writer_.open(file_, channels, rateHz)) return fail("cannot write", failureText(temporary_path_));
  filling_.clear();
  filling_.reserve(kBatchSamples);
  writing_.clear();
  writing_.reserve(kBatchSamples);
  batchReady_ = stopping_ = writeFailed_ = false;
  thread_ = std::thread(&OutputFile::writeBatches, this);
  return true;
}

bool OutputFile::write(const audio_sample* samples, size_t frames) {
  if (file_ == nullptr) return false;
  filling_.insert(filling_.end(), samples, samples + frames * writer_.channels());
  if (filling_.size() >= kBatchSamples && !handOver()) return fail("cannot write", writeFailure_);
  return true;
}

bool OutputFile::handOver() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !batchReady_; });
  if (writeFailed_) return false;
  filling_.swap(writing_);
  filling_.clear();
  batchReady_ = true;
  changed_.notify_all();
  return true;
}

void OutputFile::writeBatches() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return batchReady_ || stopping_; });
    if (!batchReady_) return;
    lock.unlock();
    // The reason is taken here: errno and the last error belong to this thread.
    clearErrors();
    const bool written = writer_.write(writing_.data(), writing_.size() / writer_.channels());
    if (!written) writeFailure_ = failureText(temporary_path_);
    lock.lock();
    if (!written) writeFailed_ = true;
    batchReady_ = false;
    changed_.notify_all();
  }
}

void OutputFile::stopWriting() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool OutputFile::commit() {
  if (file_ == nullptr) return false;
  if (!filling_.empty() && !handOver()) return fail("cannot write", writeFailure_);
  stopWriting();
  if (writeFailed_) return fail("cannot write", writeFailure_);
  clearErrors();
  if (!writer_.finish()) return fail("cannot write", failureText(temporary_path_));
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) return fail("cannot write", failureText(temporary_path_));
  if (!MoveFileExW(temporary_path_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot replace", systemErrorText(GetLastError()));
  temporary_path_.clear();
  return true;
}
