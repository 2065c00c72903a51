// Creating a cabinet with FCI. Every callback works on CRT file descriptors opened with wide paths.
#include <windows.h>
#include <fci.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cabarc/cab_archiver.h"

namespace {

// Builds a single cabinet by handing FCI a set of callbacks over CRT file descriptors. cabCreate
// passes a context holding the archive's wide path, adds the files one at a time, then flushes,
// and the flush writes the finished cabinet. Paths travel through FCI as UTF-8 and turn wide again
// in the open and delete callbacks, while the archive itself travels as a token. Callbacks report
// failure by their return value and put errno in err.
struct CreateContext {
  std::wstring archive;
};

std::wstring resolve(const char* name, const CreateContext* context) {
  return std::strcmp(name, kArchiveToken) == 0 ? context->archive : cabWide(name);
}

FNFCIALLOC(allocate) { return std::malloc(cb); }
FNFCIFREE(release) { std::free(memory); }

FNFCIOPEN(openFile) {
  // Binary mode is forced because text mode would translate line ends and corrupt the compressed
  // data.
  int fd = _wopen(resolve(pszFile, static_cast<CreateContext*>(pv)).c_str(), oflag | _O_BINARY, pmode);
  if (fd == -1) *err = errno;
  return fd;
}
FNFCIREAD(readFile) {
  int n = _read(static_cast<int>(hf), memory, cb);
  if (n == -1) *err = errno;
  // A failed read of -1 becomes 0xFFFFFFFF as a UINT, the value FCI takes as an error; writeFile
  // relies on the same conversion.
  return static_cast<UINT>(n);
}
FNFCIWRITE(writeFile) {
  int n = _write(static_cast<int>(hf), memory, cb);
  if (n == -1) *err = errno;
  return static_cast<UINT>(n);
}
FNFCICLOSE(closeFile) {
  int result = _close(static_cast<int>(hf));
  if (result != 0) *err = errno;
  return result;
}
FNFCISEEK(seekFile) {
  long position = _lseek(static_cast<int>(hf), dist, seektype);
  if (position == -1) *err = errno;
  return position;
}
FNFCIDELETE(deleteFile) {
  int result = _wremove(cabWide(pszFile).c_str());
  if (result != 0) *err = errno;
  return result;
}
FNFCIFILEPLACED(filePlaced) { return 0; }
FNFCISTATUS(status) { return 0; }
FNFCIGETNEXTCABINET(nextCabinet) { return FALSE; }  // everything goes into one cabinet

FNFCIGETTEMPFILE(temporaryFile) {
  wchar_t folder[MAX_PATH], name[MAX_PATH];
  // With 0 as its number, GetTempFileNameW picks an unused name and creates an empty file there,
  // hence the delete that follows.
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"cab", 0, name) == 0) return FALSE;
  DeleteFileW(name);  // FCI creates the file itself
  std::string utf8 = cabUtf8(name);
  // The extra 1 is the terminator: a 40-byte name needs cbTempName of at least 41.
  if (static_cast<int>(utf8.size()) + 1 > cbTempName) return FALSE;
  std::memcpy(pszTempName, utf8.c_str(), utf8.size() + 1);
  return TRUE;
}

// The plain name a file is stored under; non-ASCII names are stored as UTF-8 and flagged so.
std::string storedName(const std::wstring& path, bool* utf8) {
  size_t cut = path.find_last_of(L"\\/");
  std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  *utf8 = false;
  for (wchar_t c : name) *utf8 = *utf8 || c > 0x7f;
  return cabUtf8(name);
}

// FCI passes the source path given to FCIAddFile and expects the date, time, attributes and an
// open descriptor back. It later reads and closes that descriptor through readFile and closeFile.
FNFCIGETOPENINFO(openInfo) {
  const std::wstring path = cabWide(pszName);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    *err = ENOENT;
    return -1;
  }
  FILETIME local;
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, pdate, ptime);
  *pattribs = static_cast<USHORT>(data.dwFileAttributes &
                                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE));
  bool utf8 = false;
  storedName(path, &utf8);
  // Must follow the assignment to pattribs, which would erase it. On extraction, entryName reads
  // this bit to choose UTF-8 decoding.
  if (utf8) *pattribs |= _A_NAME_IS_UTF;
  int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd == -1) *err = errno;
  return fd;
}

}  // namespace

int cabCreate(const std::wstring& archive, const std::vector<std::wstring>& files) {
  CreateContext context{archive};
  CCAB cab = {};
  // The largest signed 32-bit value for both limits keeps FCI from starting a second cabinet or
  // folder because of size.
  cab.cb = 0x7fffffff;
  cab.cbFolderThresh = 0x7fffffff;
  cab.setID = 0x5259;
  std::strcpy(cab.szCab, kArchiveToken);  // the archive's path is resolved by openFile
  ERF erf = {};
  HFCI fci = FCICreate(&erf, filePlaced, allocate, release, openFile, readFile, writeFile, closeFile, seekFile,
                       deleteFile, temporaryFile, &cab, &context);
  if (fci == nullptr) {
    std::fprintf(stderr, "CABARC: cannot start the cabinet library (%d)\n", erf.erfOper);
    return 1;
  }
  bool ok = true;
  for (const std::wstring& file : files) {
    bool utf8 = false;
    std::string source = cabUtf8(file);
    std::string name = storedName(file, &utf8);
    if (!FCIAddFile(fci, source.data(), name.data(), FALSE, nextCabinet, status, openInfo, tcompTYPE_MSZIP)) {
      std::fprintf(stderr, "CABARC: cannot add %ls (%d)\n", file.c_str(), erf.erfOper);
      ok = false;
      break;
    }
  }
  if (ok && !FCIFlushCabinet(fci, FALSE, nextCabinet, status)) {
    std::fprintf(stderr, "CABARC: cannot write %ls (%d)\n", archive.c_str(), erf.erfOper);
    ok = false;
  }
  // Destroying the context comes first, so FCI has finished with its files before a failed run's
  // partial archive is deleted.
  FCIDestroy(fci);
  if (!ok) _wremove(archive.c_str());
  return ok ? 0 : 1;
}
