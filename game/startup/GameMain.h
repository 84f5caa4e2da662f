#pragma once

// Runs the player; returns the process exit code.
int GameMain();
