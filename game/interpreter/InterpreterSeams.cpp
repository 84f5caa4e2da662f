#include "interpreter/InterpreterSeams.h"

namespace {

Game_InterpreterMap NoMap;
Game_InterpreterMessages NoMessages;
Game_InterpreterInput NoInput;
Game_InterpreterHost NoHost;

}  // namespace

Game_InterpreterMap* InterpreterMap = &NoMap;
Game_InterpreterMessages* InterpreterMessages = &NoMessages;
Game_InterpreterInput* InterpreterInput = &NoInput;
Game_InterpreterHost* InterpreterHost = &NoHost;

void ResetInterpreterSeams() {
    InterpreterMap = &NoMap;
    InterpreterMessages = &NoMessages;
    InterpreterInput = &NoInput;
    InterpreterHost = &NoHost;
}
