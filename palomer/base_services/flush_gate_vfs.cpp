/*
 * A SQLite VFS that wraps the default one. FlushGateVfsName registers g_vfs; the engine then calls
 * Open, which places the system's file behind a GateFile and gives it kMethods. From there each
 * call is passed on to the system's file, and only Sync stops to look at the gate that
 * SetThreadFlushGate set for the running thread.
 */
#include "base_services/flush_gate_vfs.h"

#include <sqlite3.h>

#include <mutex>

namespace palomer {
namespace {

// One pointer for each thread: a gate acts on the flushes its own thread makes, whichever
// connection they belong to, and leaves other threads alone.
thread_local FlushGate* t_gate = nullptr;

// A file of the layer: its own header, the system layer's file after it in
// the same allocation.
struct GateFile {
  // Must stay the first member: the engine holds a sqlite3_file pointer, and Real casts it back to
  // a GateFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_vfs* System();

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<GateFile*>(f)->real; }
const sqlite3_io_methods& M(sqlite3_file* f) { return *Real(f)->pMethods; }

int Close(sqlite3_file* f) { return M(f).xClose(Real(f)); }
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return M(f).xRead(Real(f), b, n, at); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) { return M(f).xWrite(Real(f), b, n, at); }
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return M(f).xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
  // Refusal comes before `before`, so a refused flush is counted but never announced. The system's
  // xSync is not reached then, and the engine gets the code of a failed fsync.
  if (FlushGate* gate = t_gate) {
    if (gate->refuse) {
      ++gate->refused;
      return SQLITE_IOERR_FSYNC;
    }
    if (gate->before) gate->before();
  }
  return M(f).xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return M(f).xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return M(f).xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return M(f).xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return M(f).xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return M(f).xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return M(f).xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return M(f).xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  // kMethods claims version 3 whatever the system's file offers, so the members that came with
  // later versions are tested here before use. Without shared memory the map and lock calls fail.
  return M(f).iVersion >= 2 ? M(f).xShmMap(Real(f), region, size, extend, out) : SQLITE_IOERR;
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return M(f).iVersion >= 2 ? M(f).xShmLock(Real(f), offset, n, flags) : SQLITE_IOERR;
}
void ShmBarrier(sqlite3_file* f) {
  if (M(f).iVersion >= 2) M(f).xShmBarrier(Real(f));
}
// Nothing can have been mapped below version 2, so unmapping succeeds.
int ShmUnmap(sqlite3_file* f, int remove) { return M(f).iVersion >= 2 ? M(f).xShmUnmap(Real(f), remove) : SQLITE_OK; }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  if (M(f).iVersion < 3) {
    *out = nullptr;
    // A null page with SQLITE_OK tells the engine that no mapping is to be had, and it reads
    // through xRead instead.
    return SQLITE_OK;
  }
  return M(f).xFetch(Real(f), at, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return M(f).iVersion >= 3 ? M(f).xUnfetch(Real(f), at, p) : SQLITE_OK;
}

// Filled by position: the order has to follow sqlite3_io_methods, with the version number first.
const sqlite3_io_methods kMethods = {3,        Close,     Read,         Write,    Truncate,  Sync,
                                     FileSize, Lock,      Unlock,       CheckReservedLock,   FileControl,
                                     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap,
                                     Fetch,    Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<GateFile*>(f);
  // The room behind the header is there because szOsFile asks the engine for both sizes together.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // Cleared first, so that the test after xOpen does not read leftover memory when the system's
  // layer returns early.
  file->real->pMethods = nullptr;
  const int rc = System()->xOpen(System(), name, file->real, flags, out_flags);
  // A file the system's layer left without methods is not closed again.
  file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
  return rc;
}
// Any directory flush asked for by `sync_dir` is made inside the system's layer and does not pass
// the gate.
int Delete(sqlite3_vfs*, const char* name, int sync_dir) { return System()->xDelete(System(), name, sync_dir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return System()->xAccess(System(), name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return System()->xFullPathname(System(), name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return System()->xDlOpen(System(), name); }
void DlError(sqlite3_vfs*, int n, char* out) { System()->xDlError(System(), n, out); }
void (*DlSym(sqlite3_vfs*, void* lib, const char* symbol))(void) { return System()->xDlSym(System(), lib, symbol); }
void DlClose(sqlite3_vfs*, void* lib) { System()->xDlClose(System(), lib); }
int Randomness(sqlite3_vfs*, int n, char* out) { return System()->xRandomness(System(), n, out); }
int SleepFor(sqlite3_vfs*, int microseconds) { return System()->xSleep(System(), microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return System()->xCurrentTime(System(), out); }
int GetLastError(sqlite3_vfs*, int n, char* out) {
  return System()->xGetLastError ? System()->xGetLastError(System(), n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  // xCurrentTimeInt64 exists from version 2 on, so the version is tested before the pointer is
  // read.
  if (System()->iVersion >= 2 && System()->xCurrentTimeInt64) return System()->xCurrentTimeInt64(System(), out);
  double days = 0;
  // The older call gives days as a fraction; times 86400000 they become milliseconds, 2.5 days
  // giving 216000000.
  const int rc = System()->xCurrentTime(System(), &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

// The engine keeps the pointer it is given at registration, so this must live as long as the
// program.
sqlite3_vfs g_vfs = {};
sqlite3_vfs* g_system = nullptr;

sqlite3_vfs* System() { return g_system; }

}  // namespace

const char* FlushGateVfsName() {
  static std::once_flag once;
  static bool registered = false;
  // Runs once for the process; a failure is remembered too, and later calls then return null
  // without trying again.
  std::call_once(once, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    // Null asks for the engine's default layer, which must be known before Open and the others can
    // run.
    g_system = sqlite3_vfs_find(nullptr);
    if (!g_system) return;
    g_vfs.iVersion = 2;
    // With 8-byte pointers the header takes 16 bytes, so a system file of 120 would make 136.
    g_vfs.szOsFile = static_cast<int>(sizeof(GateFile)) + g_system->szOsFile;
    g_vfs.mxPathname = g_system->mxPathname;
    g_vfs.zName = "palomer-flush-gate";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = SleepFor;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 keeps the system's layer as the default, so that only connections naming this one go
    // through it.
    registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
  });
  return registered ? g_vfs.zName : nullptr;
}

void SetThreadFlushGate(FlushGate* gate) { t_gate = gate; }

}  // namespace palomer
