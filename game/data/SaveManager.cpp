// Least body until the save manager lands: no save is ever pending.
#include "data/SaveManager.h"

Game_SaveManager SaveManager;

void FlushPendingSaves() { SaveManager.Pending.clear(); }
