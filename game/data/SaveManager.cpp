#include "data/SaveManager.h"

Game_SaveManager SaveManager;

bool FlushPendingSaves() {
    SaveManager.PendingFlags.clear();
    return true;
}
