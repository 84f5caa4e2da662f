// Least bodies until the message windows land: nothing is shown.
#include "message/MessageWindow.h"

Game_MessageWindow* ActiveMessageWindow = nullptr;
Game_ChoiceWindow* ActiveChoiceWindow = nullptr;

void SetUpMessageWindow(Game_MessageWindow&) {}
void SetUpChoiceWindow(Game_ChoiceWindow&) {}
void CloseMessageWindow(Game_MessageWindow&) {}
void CloseChoiceWindow(Game_ChoiceWindow&) {}
void UpdateMessageWindow(Game_MessageWindow&) {}
void UpdateChoiceWindow(Game_ChoiceWindow&) {}
void DrawMessageWindow(Game_MessageWindow&) {}
void DrawChoiceWindow(Game_ChoiceWindow&) {}
void ReleaseChoiceWindowGraphics(Game_ChoiceWindow& window) { window.Graphic = -1; }
void DestroyMessageWindow(Game_MessageWindow& window) { window.Graphic = -1; }
