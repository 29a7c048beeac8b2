// The field type codes of the dictionary, their names, and the small queries
// on a field's type (description text, text or numeric kind, clearing).
#pragma once

#include "base/Estring.h"

namespace kvx {

class FieldDef;

enum FieldTypeCode : unsigned {
    kTypeString = 0,
    kTypeInteger = 1,
    kTypeFloat = 2,
    kTypeDate = 3,
    kTypeTime = 4,
    kTypeDecimal = 5,
    kTypeMoney = 6,
    kTypeLogical = 7,
    kTypeNumeric = 8,
    kTypeBFloat = 9,
    kTypeLString = 10,
    kTypeZString = 11,
    kTypeNote = 12,
    kTypeLvar = 13,
    kTypeUnsigned = 14,
    kTypeAutoIncrement = 15,
    kTypeBit = 16,
    kTypeNumericSTS = 17,
    kTypeNumericSA = 18,
    kTypeCurrency = 19,
    kTypeCalculated = 255,
};

// The name shown to the user ("String", "Unsigned Integer", "Calculated"), or
// null for a code the program does not know.
const char* fieldTypeName(int type);

// "Integer(4)": name and size; "Calculated" for 255, "Unknown type" otherwise.
Estring fieldTypeText(const FieldDef& field);
// Codes 0, 10, 11, 12.
bool isTextType(const FieldDef& field);
// Codes 1, 2, 5, 9, 14, 15, 19 and 255.
bool isNumericType(const FieldDef& field);
// Sets the field's bytes in record (at its position) to zero.
void clearField(const FieldDef& field, void* record);

}  // namespace kvx
