// Field bytes to expression values and back, and the field totals
// (see FieldValues.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "dictionary/BFloat.h"
#include "dictionary/FieldBytes.h"
#include "dictionary/FieldDef.h"
#include "dictionary/FieldTextBytes.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValueHooks.h"
#include "dictionary/FieldValues.h"
#include "dictionary/Formats.h"
#include "dictionary/OrdinaryReal.h"
#include "dictionary/PackedDecimal.h"
#include "expr/Variant.h"

namespace kvx {

using namespace fieldbytes;

namespace {

// Currency amounts are stored through text with this many decimal places (see storedDecimals).
constexpr int kCurrencyDecimals = 4;

// Zero bytes that stand in for a missing record: wide enough for every
// fixed-size type, and for the field itself.
class ScratchField {
  public:
    explicit ScratchField(const FieldDef& field)
        : bytes_(static_cast<size_t>(field.size > 16 ? field.size : 16), 0) {}
    unsigned char* data() { return bytes_.data(); }

  private:
    std::vector<unsigned char> bytes_;
};

void setReal(Variant& value, long double real) {
    value.kind = VariantKind::Real;
    value.real = real;
}

void setInteger(Variant& value, int64_t integer) {
    value.kind = VariantKind::Integer;
    value.integer = integer;
}

void setString(Variant& value, const Estring& text) {
    value.kind = VariantKind::String;
    value.text = text;
}

// The real value of an edit-mode Decimal or Currency text.
long double realOfEditText(const Estring& text) {
    long double real = ordinaryTextToDouble(text);
    // A trailing minus makes the value negative, as in the edit text of a negative Decimal or
    // Currency.
    if (text.length() > 0 && text[text.length() - 1] == '-') real = -real;
    return real;
}

// Reads the field's bytes into value by type; false for types or sizes without a conversion,
// before value is touched.
bool bytesToVariant(const FieldDef& field, const unsigned char* bytes, Variant& value) {
    int size = field.size;
    switch (field.type) {
        case kTypeString:
            setString(value, fromFixed(bytes, size));
            return true;
        case kTypeInteger:
        case kTypeAutoIncrement:
            // No size check here: a 3-byte Integer is still read, sign-extended, as FieldValues.h
            // describes.
            setInteger(value, readSigned(bytes, size));
            return true;
        case kTypeUnsigned:
            setInteger(value, static_cast<int64_t>(readUnsigned(bytes, size)));
            return true;
        case kTypeFloat:
            switch (size) {
                case 4:
                    setReal(value, readSingle(bytes));
                    return true;
                case 8:
                    setReal(value, readDouble(bytes));
                    return true;
                case 10:
                    setReal(value, readExtended(bytes));
                    return true;
                default:
                    return false;
            }
        case kTypeBFloat:
            if (size == 4) {
                setReal(value, bfloatToSingle(readUint32(bytes)));
                return true;
            }
            if (size == 8) {
                setReal(value, bfloatToDouble(readUnsigned(bytes, 8)));
                return true;
            }
            return false;
        case kTypeDate:
            if (size < 4) return false;
            value.kind = VariantKind::Date;
            value.date = dateFromBytes(bytes);
            return true;
        case kTypeTime:
            if (size < 4) return false;
            value.kind = VariantKind::Time;
            value.time = timeFromBytes(bytes);
            return true;
        case kTypeDecimal:
        case kTypeCurrency: {
            // Currency of another size has no conversion; Decimal of any size goes on.
            if (field.type == kTypeCurrency && size != 8) return false;
            // Filters read Decimal fields on every record: the digits give the
            // same double as their text when both parts are exact.
            double exact = 0;
            // Currency always, and Decimal when packedDecimalValue declines, take the path through
            // the edit text.
            if (field.type == kTypeDecimal &&
                packedDecimalValue(bytes, size, field.decimals, exact))
                setReal(value, exact);
            else
                setReal(value, realOfEditText(fieldBytesToText(field, bytes, false)));
            return true;
        }
        case kTypeLogical:
        case kTypeBit:
            value.kind = VariantKind::Logical;
            // Only the first byte counts: any nonzero byte is true.
            value.logical = size >= 1 && bytes[0] != 0 ? 1 : 0;
            return true;
        case kTypeLString:
        case kTypeZString:
        case kTypeNote:
            // The same text the edit mode of fieldToText gives for these types.
            setString(value, fieldBytesToText(field, bytes, false));
            return true;
        default:
            return false;
    }
}

// The whole-number value for an Integer, Unsigned Integer or Auto Increment
// field: integers as they are, reals rounded to the nearest 32-bit integer
// (halves to the even neighbour), logical values as 0 or 1.
bool wholeNumberOf(const Variant& value, int64_t& number) {
    switch (value.kind) {
        case VariantKind::Integer:
            number = value.integer;
            return true;
        case VariantKind::Real: {
            long double rounded =
                std::nearbyint(value.real);  // default mode: to nearest, ties even
            // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Results outside the
            // 32-bit range, and NaN, which fails both comparisons, are rejected; Integer values
            // are not limited to 32 bits.
            if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) return false;
            number = static_cast<int64_t>(rounded);
            return true;
        }
        case VariantKind::Logical:
            number = value.logical ? 1 : 0;
            return true;
        default:
            return false;
    }
}

bool storeWholeNumber(const FieldDef& field, unsigned char* bytes, const Variant& value) {
    int64_t number = 0;
    if (!wholeNumberOf(value, number)) return false;
    int size = field.size;
    // Same sizes as the text conversions accept; any other size rejects the value.
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    if (size < 8) {
        int bits = 8 * size;
        // Unsigned size 1 takes 0 to 255, signed size 2 takes -32768 to 32767; size 8 skips the
        // check and stores the 64-bit pattern.
        bool fits = field.type == kTypeUnsigned ? number >= 0 && number < (int64_t{1} << bits)
                                                : number >= -(int64_t{1} << (bits - 1)) &&
                                                      number < (int64_t{1} << (bits - 1));
        if (!fits) return false;
    }
    writeUnsigned(bytes, size, static_cast<uint64_t>(number));
    return true;
}

// Decimal places of the text a number is stored through. A Currency amount
// always has four, whatever decimals the dictionary gives the field (2 for
// every type but Decimal), so storing a value read from such a field does not
// round it to cents.
int storedDecimals(const FieldDef& field) {
    return field.type == kTypeCurrency ? kCurrencyDecimals : field.decimals;
}

bool isNumber(const Variant& value) {
    return value.kind == VariantKind::Integer || value.kind == VariantKind::Real;
}

long double realOf(const Variant& value) {
    return value.kind == VariantKind::Integer ? static_cast<long double>(value.integer)
                                              : value.real;
}

// The text a LString, ZString or Note field takes from value.
bool textOf(const Variant& value, Estring& text) {
    switch (value.kind) {
        case VariantKind::String:
            text = value.text;
            return true;
        case VariantKind::Integer:
            text = formatInteger(value.integer);
            return true;
        case VariantKind::Real:
            // Reals get precision 64 in a 30-column width with free decimals; textToFieldBytes
            // then checks the text against the field's length.
            text = formatReal(value.real, 64, 30, -1);
            return true;
        default:
            return false;
    }
}

bool storeVariant(const FieldDef& field, unsigned char* bytes, bool haveRecord,
                  const Variant& value) {
    int size = field.size;
    switch (field.type) {
        case kTypeString:
            // A String field takes only a string value; numbers are not formatted into it, unlike
            // LString, ZString and Note.
            return value.kind == VariantKind::String && textToFieldBytes(field, bytes, value.text);
        case kTypeInteger:
        case kTypeUnsigned:
        case kTypeAutoIncrement:
            return storeWholeNumber(field, bytes, value);
        case kTypeFloat:
            if (!isNumber(value)) return false;
            switch (size) {
                case 4:
                    writeSingle(bytes, static_cast<float>(realOf(value)));
                    break;
                case 8:
                    writeDouble(bytes, static_cast<double>(realOf(value)));
                    break;
                case 10:
                    writeExtended(bytes, realOf(value));
                    break;
                default:
                    break;
            }
            // A Float of another size writes nothing and still gives true, as for text stores.
            return true;
        case kTypeDate:
            if (size < 4) return false;
            if (value.kind == VariantKind::Date) {
                dateToBytes(value.date, bytes);
                return true;
            }
            if (value.kind == VariantKind::Integer) {
                // An integer is taken as a day number and turned into a date; reals and strings
                // are rejected.
                dateToBytes(dateFromDayNumber(static_cast<int32_t>(value.integer)), bytes);
                return true;
            }
            return false;
        case kTypeTime:
            // Time takes only a time value.
            if (size < 4 || value.kind != VariantKind::Time) return false;
            timeToBytes(value.time, bytes);
            return true;
        case kTypeDecimal:
        case kTypeCurrency:
            if (!isNumber(value) || (field.type == kTypeCurrency && size != 8)) return false;
            // Without a record only the kind and, for Currency, the size are checked; the number
            // is not formatted.
            if (!haveRecord) return true;
            // The number goes through its text with the stored decimals, 4 for Currency, and
            // textToFieldBytes decides whether it fits.
            return textToFieldBytes(field, bytes, value.toText(999, storedDecimals(field)));
        case kTypeLogical:
        case kTypeBit: {
            if (size < 1) return false;
            // Unlike text stores, a string value is compared untrimmed and reals are rejected; an
            // integer is true when nonzero.
            if (value.kind == VariantKind::Logical)
                bytes[0] = value.logical ? 1 : 0;
            else if (value.kind == VariantKind::Integer)
                bytes[0] = value.integer != 0 ? 1 : 0;
            else if (value.kind == VariantKind::String)
                bytes[0] = (value.text == "Y" || value.text == "T") ? 1 : 0;
            else
                return false;
            return true;
        }
        case kTypeBFloat: {
            if (!isNumber(value)) return false;
            // Both sizes convert from a double; a 4-byte field narrows it further to float first.
            double real = static_cast<double>(realOf(value));
            if (size == 4)
                writeUnsigned(bytes, 4, singleToBFloat(static_cast<float>(real)));
            else if (size == 8)
                writeUnsigned(bytes, 8, doubleToBFloat(real));
            return true;
        }
        case kTypeLString:
        case kTypeZString:
        case kTypeNote: {
            Estring text;
            return textOf(value, text) && textToFieldBytes(field, bytes, text);
        }
        default:
            return false;
    }
}

}  // namespace

bool fieldToVariant(const FieldDef& field, const void* record, Variant& value) {
    if (field.type == kTypeCalculated) {
        FieldValueHooks& hooks = fieldValueHooks();
        // A calculated field gets record as given, null included; with no hook set the result is
        // false.
        return hooks.evaluateFormula && hooks.evaluateFormula(field, record, value);
    }
    // A null record, a missing joined record and a negative position or size all fall through to
    // the scratch zeros, so the value is the type's zero.
    const void* target = record ? recordForField(field, record) : nullptr;
    if (target)
        return bytesToVariant(field, static_cast<const unsigned char*>(target) + field.position,
                              value);
    ScratchField scratch(field);
    return bytesToVariant(field, scratch.data(), value);
}

bool variantToField(const FieldDef& field, void* record, const Variant& value) {
    // With no target the store runs on scratch bytes that are then dropped, so the result only
    // says whether it would fit; Decimal and Currency get haveRecord false and skip their text
    // check.
    void* target = record ? recordForField(field, record) : nullptr;
    if (target)
        return storeVariant(field, static_cast<unsigned char*>(target) + field.position, true,
                            value);
    ScratchField scratch(field);
    return storeVariant(field, scratch.data(), false, value);
}

void resetFieldTotal(FieldDef& field) {
    // Both the integer and the real member are zeroed, so neither keeps an old total.
    field.total.kind = VariantKind::Integer;
    field.total.integer = 0;
    field.total.real = 0;
}

Estring fieldTotalText(const FieldDef& field) {
    // Width 80 and -1 decimals, so the total is not cut to the field's column or decimals.
    return field.total.toText(80, -1);
}

}  // namespace kvx
