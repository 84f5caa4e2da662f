// System variables (9000000 + n) and system strings (9900000 + n): numbered
// windows onto the system state and the running program.
#include "interpreter/VariableStore.h"

int32_t ReadSystemVariable(int32_t number) {
    if (VariableStore.SystemState == nullptr) return 0;
    return -1;
}

void WriteSystemVariable(int32_t number, int32_t value) {}

std::string ReadSystemString(int32_t number) { return std::string(); }

void WriteSystemString(int32_t number, const std::string& text) {}
