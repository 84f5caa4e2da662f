// The message window and the choice window of the play scene. The scene
// owns one of each; the rest of the game reaches them through
// ActiveMessageWindow and ActiveChoiceWindow.
#pragma once
#include <cstdint>

struct Game_MessageWindow {
    int32_t Graphic = -1;
};

struct Game_ChoiceWindow {
    int32_t Graphic = -1;
};

extern Game_MessageWindow* ActiveMessageWindow;
extern Game_ChoiceWindow* ActiveChoiceWindow;

void SetUpMessageWindow(Game_MessageWindow& window);
void SetUpChoiceWindow(Game_ChoiceWindow& window);
void CloseMessageWindow(Game_MessageWindow& window);
void CloseChoiceWindow(Game_ChoiceWindow& window);
void UpdateMessageWindow(Game_MessageWindow& window);
void UpdateChoiceWindow(Game_ChoiceWindow& window);
void DrawMessageWindow(Game_MessageWindow& window);
void DrawChoiceWindow(Game_ChoiceWindow& window);
void ReleaseChoiceWindowGraphics(Game_ChoiceWindow& window);
// Deletes the message window's graphic and its text drawers.
void DestroyMessageWindow(Game_MessageWindow& window);
