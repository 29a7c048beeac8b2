// The sixteen built-in functions of the expression language: the table of
// names and argument counts, and applying one to its argument values.
#pragma once

#include "expr/Variant.h"

namespace kvx {

class Expression;

// Index of the function named name (case of 'a'-'z' ignored), or -1.
int findFunction(const char* name);
// The table's name ("LEFT") of function index.
const char* functionName(int index);

// Applies function index to the count values at args (count may be 0; args
// then still has one place, for the result). Checks the argument count and
// kinds, computes, and leaves the result in args[0]. VAL and SUM read the
// expression's dictionary and record. On failure the expression's error is
// set ("LEFT expects 2 parameters", "UCASE expects a string", ...) and the
// result is false.
bool applyFunction(int index, Variant* args, int count, Expression& expression);

}  // namespace kvx
