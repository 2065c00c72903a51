// Extracting a cabinet with FDI. FDI's file callbacks carry no context, so the archive's path and
// the destination live in this file's one extraction state (the program extracts one cabinet).
#include <windows.h>
#include <fdi.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "presets/cabinet_entry_name.h"
#include "tools/cabarc/cab_archiver.h"

namespace {

// Unpacks a cabinet by letting FDI drive a notification callback. cabExtract fills the shared
// state and calls FDICopy, which reads the archive through the file callbacks and announces each
// entry to notify. For an accepted entry notify returns an open descriptor; FDI writes the data to
// it and hands it back to be closed. The state must be set before FDICopy, since openFile and
// notify read it.
struct ExtractState {
  std::wstring archive;
  std::wstring folder;
  bool writeFailed = false;
} g_extract;

FNALLOC(allocate) { return std::malloc(cb); }
FNFREE(release) { std::free(pv); }
FNOPEN(openFile) {
  std::wstring path = std::strcmp(pszFile, kArchiveToken) == 0 ? g_extract.archive : cabWide(pszFile);
  return _wopen(path.c_str(), oflag | _O_BINARY, pmode);
}
FNREAD(readFile) { return static_cast<UINT>(_read(static_cast<int>(hf), pv, cb)); }
FNWRITE(writeFile) { return static_cast<UINT>(_write(static_cast<int>(hf), pv, cb)); }
FNCLOSE(closeFile) { return _close(static_cast<int>(hf)); }
FNSEEK(seekFile) { return _lseek(static_cast<int>(hf), dist, seektype); }

// Creates the folders of an entry's relative path below the extraction folder.
void createParentFolders(const std::wstring& name) {
  // For a\b\c.txt this makes a, then a\b, and leaves the last part for the file. Results are
  // ignored because a folder may already exist; a real failure shows when the file is opened.
  for (size_t cut = name.find_first_of(L"\\/"); cut != std::wstring::npos; cut = name.find_first_of(L"\\/", cut + 1))
    CreateDirectoryW((g_extract.folder + L"\\" + name.substr(0, cut)).c_str(), nullptr);
}

std::wstring entryName(const char* name, USHORT attributes) {
  if (attributes & _A_NAME_IS_UTF) return cabWide(name);
  wchar_t wide[MAX_PATH * 2];
  // Names without the UTF flag are read in the system's ANSI code page; one that cannot be
  // converted becomes an empty name.
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH * 2) == 0) return std::wstring();
  return wide;
}

FNFDINOTIFY(notify) {
  switch (fdint) {
    case fdintCOPY_FILE: {
      std::wstring name = entryName(pfdin->psz1, pfdin->attribs);
      // The check comes before any folder or file is touched, as both are built by joining this
      // name to the destination. Returning 0 skips the entry without failing the run.
      if (!cabinetEntryNameIsSafe(name)) {
        std::fprintf(stderr, "CABARC: skipping %s: not a safe relative path\n", pfdin->psz1);
        return 0;
      }
      createParentFolders(name);
      std::wstring path = g_extract.folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file is overwritten too
      int fd = _wopen(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd == -1) {
        std::fprintf(stderr, "CABARC: cannot write %ls\n", path.c_str());
        g_extract.writeFailed = true;
      }
      // A descriptor of -1 makes FDICopy stop, so later entries are not extracted.
      return fd;
    }
    case fdintCLOSE_FILE_INFO:
      _close(static_cast<int>(pfdin->hf));
      return TRUE;
    default:
      return 0;
  }
}

}  // namespace

int cabExtract(const std::wstring& archive, const std::wstring& folder) {
  // Replacing the whole state also resets writeFailed from an earlier call.
  g_extract = ExtractState{archive, folder};
  ERF erf = {};
  HFDI fdi = FDICreate(allocate, release, openFile, readFile, writeFile, closeFile, seekFile, cpuUNKNOWN, &erf);
  if (fdi == nullptr) {
    std::fprintf(stderr, "CABARC: cannot start the cabinet library (%d)\n", erf.erfOper);
    return 1;
  }
  char token[32];
  std::strcpy(token, kArchiveToken);
  char noPath[1] = "";
  BOOL copied = FDICopy(fdi, token, noPath, 0, notify, nullptr, nullptr);
  if (!copied) std::fprintf(stderr, "CABARC: cannot extract %ls (%d)\n", archive.c_str(), erf.erfOper);
  FDIDestroy(fdi);
  return copied && !g_extract.writeFailed ? 0 : 1;
}
