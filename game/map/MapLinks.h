// Connects the map to the event interpreter and the variable access: their
// map interface and character hooks are answered from the active map, its
// events and the player. Start-up installs them once.
#pragma once

void InstallMapLinks();
