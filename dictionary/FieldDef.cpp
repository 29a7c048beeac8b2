// FieldDef construction and its default column width.
#include "dictionary/FieldDef.h"

#include "dictionary/DictionaryLayout.h"
#include "dictionary/FieldTypes.h"

namespace kvx {

namespace {

// Index of the '.' that splits a dotted name, or -1 (a leading '.' does not).
int headingDot(const Estring& name) {
    // A dot at index 0 gives -1, so ".x" is not split. find returns the first dot, so "a.b.c"
    // splits into "a" and "b.c".
    int dot = name.find('.');
    return dot > 0 ? dot : -1;
}

int absolute(int value) {
    return value < 0 ? -value : value;
}

// Negative widths mean left-aligned text. String uses -size, while LString, ZString and Note use 1
// - size (ZString size 11 gives -10). Decimal uses 2 * size + 2 (size 5 gives 12). Integer sizes
// 1, 2 and 4 give 3, 6 and 11, and any other size gives 20.
int widthForTypeAndSize(int type, int size) {
    switch (type) {
        case kTypeString:
            return -size;
        case kTypeInteger:
        case kTypeUnsigned:
        case kTypeAutoIncrement:
            switch (size) {
                case 1:
                    return 3;
                case 2:
                    return 6;
                case 4:
                    return 11;
                default:
                    return 20;
            }
        case kTypeFloat:
        case kTypeBFloat:
            switch (size) {
                case 4:
                    return 11;
                case 8:
                    return 20;
                case 10:
                    return 25;
                default:
                    return 0;
            }
        case kTypeDate:
            return 10;
        case kTypeTime:
            return 9;
        case kTypeDecimal:
            return 2 * size + 2;
        case kTypeLString:
        case kTypeZString:
        case kTypeNote:
            return 1 - size;
        case kTypeCurrency:
            return 21;
        default:
            return 0;
    }
}

}  // namespace

FieldDef::FieldDef(const unsigned char* fieldRecord) {
    name = fromFixed(fieldRecord + ddf::kFieldNameOffset, ddf::kFieldNameWidth);
    // Blanks become '_' so a name is one word.
    for (int i = 0; i < name.length(); ++i)
        if (name[i] == ' ') name[i] = '_';
    fieldId = readInt16(fieldRecord + ddf::kFieldIdOffset);
    type = fieldRecord[ddf::kFieldTypeOffset];
    flags = readUint16(fieldRecord + ddf::kFieldFlagsOffset);
    size = readInt16(fieldRecord + ddf::kFieldSizeOffset);
    // position starts as the record offset; it can later differ for a field applied to another
    // buffer.
    position = recordOffset = readInt16(fieldRecord + ddf::kFieldRecordOffsetOffset);
    // Decimals are read as a signed byte only for Decimal fields; every other type gets 2.
    decimals =
        type == kTypeDecimal ? static_cast<int8_t>(fieldRecord[ddf::kFieldDecimalsOffset]) : 2;
    displayWidth = defaultWidth(*this);
}

FieldDef::FieldDef(const Estring& fieldName, const Estring& formulaText, int width,
                   int decimalPlaces)
    : name(fieldName),
      formula(std::make_unique<Estring>(formulaText)),
      decimals(decimalPlaces),
      type(kTypeCalculated) {
    // Never narrower than the name.
    displayWidth = width > fieldName.length() ? width : fieldName.length();
}

// total is not copied and starts as a default Variant.
FieldDef::FieldDef(const FieldDef& other)
    : name(other.name),
      displayWidth(other.displayWidth),
      formula(other.formula ? std::make_unique<Estring>(*other.formula) : nullptr),
      position(other.position),
      recordOffset(other.recordOffset),
      size(other.size),
      flags(other.flags),
      collatingNumber(other.collatingNumber),
      shown(other.shown),
      hasLowerBound(other.hasLowerBound),
      hasUpperBound(other.hasUpperBound),
      owner(other.owner),
      decimals(other.decimals),
      joinLink(other.joinLink),
      fieldId(other.fieldId),
      type(other.type) {}

FieldDef::~FieldDef() = default;

Estring headingJoinPart(const Estring& name) {
    int dot = headingDot(name);
    return dot < 0 ? Estring() : name.left(dot);
}

Estring headingFieldPart(const Estring& name) {
    int dot = headingDot(name);
    return dot < 0 ? name : name.right(name.length() - dot - 1);
}

// Example: "Customer.Id", Integer size 2, starts at 6, but its longer heading part "Customer" has
// 8 characters, so the width is 8. "Cust.Name", String size 4, stays -4.
int defaultWidth(const FieldDef& field) {
    int width = widthForTypeAndSize(field.type, field.size);
    int headingLength = field.name.length();
    if (headingDot(field.name) >= 0) {
        int before = headingJoinPart(field.name).length();
        int after = headingFieldPart(field.name).length();
        headingLength = before > after ? before : after;
    }
    // The sign, and with it the alignment, is kept when the width grows.
    if (absolute(width) < headingLength) width = width < 0 ? -headingLength : headingLength;
    return width;
}

}  // namespace kvx
