// Operands of pre-compiled commands. A pre-compiled command keeps no address
// of a variable or database cell: its operand references are indexes into
// one table whose entries name the cell (an encoded identifier and the
// common event it was compiled for, or a literal value). Each entry keeps
// the cell's address together with the storage generation it was found in;
// anything that may move cells (the variable store growing or being
// replaced, a database type growing or shrinking, a CSV import, a save being
// loaded) moves the generation on, and the next use finds the cell again.
#pragma once
#include <cstdint>

// Codes at and above this are pre-compiled forms.
constexpr int32_t PRECOMPILED_CODE_MIN = 103000;

// Moves the storage generation on: every operand is looked up again at its
// next use.
void NoteStorageShapeChanged();
// Read on every step of the dispatcher and by every kept cell: inline.
extern uint32_t StorageShapeGenerationCount;
inline uint32_t StorageShapeGeneration() { return StorageShapeGenerationCount; }
// Said by a handler that, this time, only worked on cells it already held
// (it moved no cell and left the runner on its list): the dispatcher then
// leaves the generation as it is.
extern bool StorageShapeKeptNote;
inline void NoteStorageShapeKept() { StorageShapeKeptNote = true; }
// Whether the last handler said so; clears the note.
inline bool TakeStorageShapeKept() {
    const bool kept = StorageShapeKeptNote;
    StorageShapeKeptNote = false;
    return kept;
}

// Which form of a command found the cells it keeps (Game_CommandRunCache).
enum : uint8_t { OPERAND_FORM_ORDINARY = 1, OPERAND_FORM_COMPILED = 2 };

// The reference of an operand that names a variable (an absolute encoded
// identifier as the compiled common event sees it) or a literal value.
int32_t AddVariableOperand(int32_t identifier, int32_t commonIndex);
int32_t AddLiteralOperand(int32_t value);

// The operand's value; false when the reference is not in the table or the
// cell no longer exists.
bool ReadOperand(int32_t reference, int32_t* value);
// The operand's cell for a write; null for a literal, an unknown reference
// or a cell that no longer exists.
int32_t* WritableOperand(int32_t reference);
// The encoded identifier an operand names (the literal value for a literal);
// false for an unknown reference.
bool OperandIdentifier(int32_t reference, int32_t* identifier, bool* literal);
// Number of entries (for tests).
int32_t OperandCount();
