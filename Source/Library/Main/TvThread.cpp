/*
 * Notes in a lock's record who holds it, copying the file name again only when its pointer differs
 * from the one stored last.
 */
#include "TvThread.h"

namespace Tovix {

void CriticalSection_RecordHolder(LOCK_RECORD* lock, const char* file, int line, uint32_t threadId) {
    if (file == nullptr || file != lock->FileSource) {
        int n = 0;
        if (file != nullptr) {
            for (; n < LOCK_RECORD_FILE_SIZE - 1 && file[n] != 0; ++n) lock->File[n] = file[n];
        }
        // The loop stops at LOCK_RECORD_FILE_SIZE - 1 at the latest, so the terminator fits; a
        // null file leaves an empty name.
        lock->File[n] = 0;
        lock->FileSource = file;
    }
    lock->Line = line;
    lock->ThreadId = threadId;
}

}  // namespace Tovix
