// The type table and the simple per-type queries (see FieldTypes.h).
#include "dictionary/FieldTypes.h"

#include <cstring>

#include "dictionary/FieldDef.h"

namespace kvx {

namespace {

// Indexed by type code: entry n is the name of code n for codes 0 to 19, so the order must follow
// FieldTypeCode.
const char* const kTypeNames[] = {
    "String",           "Integer",        "Float",  "Date",       "Time",      "Decimal",  "Money",
    "Logical",          "Numeric",        "BFloat", "LString",    "ZString",   "Note",     "Lvar",
    "Unsigned Integer", "Auto Increment", "Bit",    "NumericSTS", "NumericSA", "Currency",
};

constexpr int kTypeNameCount = static_cast<int>(sizeof kTypeNames / sizeof kTypeNames[0]);

}  // namespace

const char* fieldTypeName(int type) {
    // Code 255 lies past the table, so it is answered before the range check; any other code
    // outside 0 to 19 gives null.
    if (type == kTypeCalculated) return "Calculated";
    if (type < 0 || type >= kTypeNameCount) return nullptr;
    return kTypeNames[type];
}

Estring fieldTypeText(const FieldDef& field) {
    if (field.type == kTypeCalculated) return "Calculated";
    const char* typeName = fieldTypeName(field.type);
    if (!typeName) return "Unknown type";
    // A Decimal field of size 6 gives "Decimal(6)".
    return Estring(typeName) + "(" + fromInt(field.size) + ")";
}

bool isTextType(const FieldDef& field) {
    switch (field.type) {
        case kTypeString:
        case kTypeLString:
        case kTypeZString:
        case kTypeNote:
            return true;
        default:
            return false;
    }
}

bool isNumericType(const FieldDef& field) {
    switch (field.type) {
        case kTypeInteger:
        case kTypeFloat:
        case kTypeDecimal:
        case kTypeBFloat:
        case kTypeUnsigned:
        case kTypeAutoIncrement:
        case kTypeCurrency:
        // A calculated field counts as numeric; Money, Numeric, NumericSTS and NumericSA do not.
        case kTypeCalculated:
            return true;
        default:
            return false;
    }
}

void clearField(const FieldDef& field, void* record) {
    // A null record, a size of zero or less, or a negative position leaves the record untouched.
    if (!record || field.size <= 0 || field.position < 0) return;
    std::memset(static_cast<unsigned char*>(record) + field.position, 0,
                static_cast<size_t>(field.size));
}

}  // namespace kvx
